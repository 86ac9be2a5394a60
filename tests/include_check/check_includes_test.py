#!/usr/bin/env python3
"""The include checker (scripts/check-includes.py) on small trees of its own.

Usage: check_includes_test.py [SOURCE_DIR]
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(SOURCE_DIR, "scripts", "check-includes.py")

RULES = textwrap.dedent("""\
    # the fixture's rules
    base: host/host_types.h
    mesh: base
    obj: base mesh
    driver: base mesh hostsim/
    report: base mesh obj driver nlohmann/json.hpp   # a comment after a rule
    report/record: base mesh
    """)

# A tree that keeps every rule above.
CLEAN = {
    "runner/base/failure.h": '#pragma once\n#include <string>\n#include "host/host_types.h"\n',
    "runner/mesh/mesh.h": '#include "runner/base/failure.h"\n#include "host/host_types.h"\n',
    "runner/mesh/mesh.cpp": '#include "runner/mesh/mesh.h"\n#include <sys/stat.h>\n',
    "runner/obj/reader.cpp": '#include "runner/mesh/mesh.h"\n#  include "runner/obj/reader.h"\n',
    "runner/obj/reader.h": "#pragma once\n",
    "runner/driver/run.cpp": '#include "hostsim/hostsim.h"\n#include "hostsim/deep/session.h"\n',
    "runner/report/json.cpp": '#include <nlohmann/json.hpp>\n#include "runner/driver/run.h"\n'
                              '#include "hostsim/hostsim.h"\n',
    "runner/report/record.h": '#include "runner/mesh/mesh.h"\n#include "runner/report/notes.h"\n',
    "runner/report/record.cpp": '#include "runner/report/record.h"\n',
    "runner/notes.txt": "not a source file\n",
}


def run_checker(files, rules=RULES, arguments=()):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        if rules is not None:
            with open(os.path.join(root, "runner", "include_rules.txt"), "w", encoding="utf-8") as f:
                f.write(rules)
        result = subprocess.run([sys.executable, CHECKER, root, *arguments],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout.splitlines(), result.stderr


def with_file(name, text):
    files = dict(CLEAN)
    files[name] = text
    return files


class KeptRules(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        code, lines, errors = run_checker(CLEAN)
        self.assertEqual((code, lines, errors), (0, [], ""))

    def test_a_file_rule_may_narrow_within_its_folder(self):
        # driver brings hostsim/ to report; a file of report may keep part of it.
        rules = RULES + "report/json: driver hostsim/deep/ nlohmann/json.hpp\ndriver/run: hostsim/\n"
        self.assertEqual(run_checker(CLEAN, rules)[:2], (0, []))


class BrokenRules(unittest.TestCase):
    def test_each_forbidden_include_is_named_with_its_line_and_rule(self):
        cases = [
            # (file, its text, the line printed)
            ("runner/obj/writer.h", '#pragma once\n#include "runner/driver/run.h"\n',
             "runner/obj/writer.h:2: obj may not include runner/driver/run.h "
             "(obj may include: base, mesh)"),
            # Upwards from the bottom folder.
            ("runner/base/paths.cpp", '#include "runner/mesh/mesh.h"\n',
             "runner/base/paths.cpp:1: base may not include runner/mesh/mesh.h "
             "(base may include: host/host_types.h)"),
            # An outside folder is not brought by the folders listed.
            ("runner/mesh/select.h", '#include "hostsim/hostsim.h"\n',
             "runner/mesh/select.h:1: mesh may not include hostsim/hostsim.h (mesh may include: base)"),
            # An outside header is allowed by name: another of its folder is not.
            ("runner/base/types.h", '#include "host/host_table.h"\n',
             "runner/base/types.h:1: base may not include host/host_table.h "
             "(base may include: host/host_types.h)"),
            # The checked libraries, in angle brackets.
            ("runner/obj/text.cpp", "#include <vector>\n#include <nlohmann/json.hpp>\n",
             "runner/obj/text.cpp:2: obj may not include nlohmann/json.hpp (obj may include: base, mesh)"),
            ("runner/report/options.cpp", "#include <CLI/CLI.hpp>\n",
             "runner/report/options.cpp:1: report may not include CLI/CLI.hpp "
             "(report may include: base, mesh, obj, driver, nlohmann/json.hpp)"),
            # A file's own rule holds it to less than its folder.
            ("runner/report/record.cpp", '#include "runner/report/record.h"\n#include <nlohmann/json.hpp>\n',
             "runner/report/record.cpp:2: report/record may not include nlohmann/json.hpp "
             "(report/record may include: base, mesh)"),
            ("runner/report/record.h", '#include "runner/obj/reader.h"\n',
             "runner/report/record.h:1: report/record may not include runner/obj/reader.h "
             "(report/record may include: base, mesh)"),
            # A quoted include that names no folder of the runner.
            ("runner/mesh/mesh.cpp", '#include "mesh.h"\n',
             "runner/mesh/mesh.cpp:1: mesh may not include mesh.h (mesh may include: base)"),
            # Files the rules do not reach.
            ("runner/cli/main.cpp", "int main() {}\n",
             "runner/cli/main.cpp: the folder cli has no rule in the rules file"),
            ("runner/loose.h", "#pragma once\n",
             "runner/loose.h: outside any folder of runner/, so no rule covers it"),
        ]
        for name, text, expected in cases:
            with self.subTest(name=name, expected=expected):
                code, lines, errors = run_checker(with_file(name, text))
                self.assertEqual(code, 1)
                self.assertEqual(lines, [expected])
                self.assertIn("1 line breaks the rules of runner/include_rules.txt", errors)

    def test_every_broken_line_of_a_file_is_listed_in_order(self):
        text = '#include "runner/driver/run.h"\n#include "runner/base/failure.h"\n#include "hostsim/hostsim.h"\n'
        code, lines, _ = run_checker(with_file("runner/obj/reader.cpp", text))
        self.assertEqual(code, 1)
        self.assertEqual([line.split(" may not")[0] for line in lines],
                         ["runner/obj/reader.cpp:1: obj", "runner/obj/reader.cpp:3: obj"])


class Exceptions(unittest.TestCase):
    FORBIDDEN = with_file("runner/obj/writer.h", '#include "runner/driver/run.h"\n')

    def test_an_exception_allows_that_one_include_only(self):
        rules = RULES + "allow runner/obj/writer.h: runner/driver/run.h\n"
        self.assertEqual(run_checker(self.FORBIDDEN, rules)[:2], (0, []))
        # The same include from another file of the folder is still refused.
        files = dict(self.FORBIDDEN)
        files["runner/obj/writer.cpp"] = '#include "runner/driver/run.h"\n'
        code, lines, _ = run_checker(files, rules)
        self.assertEqual((code, [line.split(":")[0] for line in lines]), (1, ["runner/obj/writer.cpp"]))

    def test_an_exception_that_no_include_needs_is_reported(self):
        # An include that its rule allows needs no exception either.
        for exception in ["allow runner/obj/gone.h: runner/driver/run.h",
                          "allow runner/obj/reader.cpp: runner/mesh/mesh.h"]:
            with self.subTest(exception=exception):
                code, lines, _ = run_checker(CLEAN, RULES + "\n" + exception + "\n")
                self.assertEqual(code, 1)
                self.assertEqual(lines, [f"runner/include_rules.txt:9: the exception {exception[6:]} "
                                         "matches no include that breaks a rule: remove it"])


class StaleRules(unittest.TestCase):
    def test_a_file_rule_for_no_file_is_reported(self):
        code, lines, _ = run_checker(CLEAN, RULES + "obj/gone: base\n")
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["runner/include_rules.txt:8: the rule of obj/gone names no file: "
                                 "runner/obj/gone.h and runner/obj/gone.cpp are not there"])


class MalformedRules(unittest.TestCase):
    def test_a_malformed_line_is_named_and_nothing_is_checked(self):
        cases = [
            # (the line added after RULES, at line 8, what is said of it)
            ("cli base mesh", "expected 'FOLDER: WHAT...' or 'allow FILE: HEADER', found 'cli base mesh'"),
            ("cli:", "cli may include nothing: write what it may include after the colon"),
            ("cli: base check", "cli names check, which has no rule above it "
                                "(each folder includes only folders below it)"),
            ("mesh: base", "mesh has a rule already"),
            ("cli: cli base", "cli names its own folder: a folder may always include itself"),
            ("cli.h: base", "'cli.h' is neither a folder nor FOLDER/NAME"),
            ("cli/main: base", "cli/main: its folder cli has no rule above it"),
            ("obj/reader: base driver", "obj/reader may not have more than its folder: "
                                        "driver is not in obj's rule"),
            ("driver/run: base host/", "driver/run may not have more than its folder: "
                                       "host/ is not in driver's rule"),
            ("report/record: base", "report/record has a rule already"),
            ("allow runner/obj/writer.h", "an exception is 'allow runner/FOLDER/FILE: HEADER'"),
            ("allow obj/writer.h: runner/driver/run.h",
             "an exception names a file of runner/, not 'obj/writer.h'"),
        ]
        # A forbidden include too: a rules file that cannot be read checks nothing.
        files = with_file("runner/obj/writer.h", '#include "runner/driver/run.h"\n')
        for line, message in cases:
            with self.subTest(line=line):
                code, lines, errors = run_checker(files, RULES + line + "\n")
                self.assertEqual((code, lines), (2, []))
                self.assertEqual(errors.strip(), "runner/include_rules.txt:8: " + message)

    def test_a_missing_rules_file_fails(self):
        code, lines, errors = run_checker(CLEAN, rules=None)
        self.assertEqual((code, lines), (2, []))
        self.assertIn("include_rules.txt: No such file or directory", errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
