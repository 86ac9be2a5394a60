#!/usr/bin/env python3
"""Checks the include lines of runner/ against runner/include_rules.txt.

Usage: check-includes.py [ROOT] [--rules FILE]

ROOT is the source tree (default: the one this script is in); FILE the
rules (default: ROOT/runner/include_rules.txt, whose header tells their
form). Every '#include "..."' line of a file under ROOT/runner, and every
'#include <nlohmann/...>' and '#include <CLI/...>' line, must be allowed by
the rule of the file's folder, or of the file itself where it has one.
Prints each include that breaks its rule as FILE:LINE: what is broken, and
exits 1; a rules file that cannot be read as rules exits 2 with its line.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# Quoted includes are the project's own; of the angle-bracket ones only the
# libraries that some folders may use and others not are checked.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<((?:nlohmann|CLI)/[^>]+)>)')
RULE = re.compile(r"^([A-Za-z0-9_]+)(?:/([A-Za-z0-9_]+))?$")
ALLOW = re.compile(r"^allow\s+(\S+)\s*:\s*(\S+)$")


class RulesError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


class Rule:
    """What one folder, or one file of it, may include."""

    def __init__(self, name, line, written, folders, outside):
        self.name = name          # "obj", or "cli/options" for a file's rule
        self.line = line          # in the rules file
        self.written = written    # its list as written, for the messages
        self.folders = folders    # runner folders
        self.outside = outside    # outside headers; a name ending in / is a folder

    def allows_outside(self, header):
        return any(header == o or (o.endswith("/") and header.startswith(o)) for o in self.outside)


class Rules:
    def __init__(self):
        self.folders = {}     # folder -> Rule
        self.files = {}       # "folder/name" -> Rule
        self.exceptions = {}  # (file, header) -> rules line
        self.path = ""        # the rules file, as the messages name it


def read_rules(file, path):
    """The rules in file; path is its name in the messages."""
    rules = Rules()
    rules.path = path
    with open(file, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, 1):
        text = raw.split("#", 1)[0].strip()
        if not text:
            continue
        allow = ALLOW.match(text)
        if allow:
            key = (allow.group(1), allow.group(2))
            if not allow.group(1).startswith("runner/"):
                raise RulesError(path, number,
                                 f"an exception names a file of runner/, not '{allow.group(1)}'")
            if key in rules.exceptions:
                raise RulesError(path, number, f"the exception {key[0]}: {key[1]} is on line "
                                 f"{rules.exceptions[key]} already")
            rules.exceptions[key] = number
            continue
        if text.split()[0] == "allow":
            raise RulesError(path, number, "an exception is 'allow runner/FOLDER/FILE: HEADER'")
        if ":" not in text:
            raise RulesError(path, number,
                             f"expected 'FOLDER: WHAT...' or 'allow FILE: HEADER', found '{text}'")
        subject, what = (part.strip() for part in text.split(":", 1))
        match = RULE.match(subject)
        if not match:
            raise RulesError(path, number, f"'{subject}' is neither a folder nor FOLDER/NAME")
        folder, name = match.groups()
        rule = make_rule(path, number, rules, subject, folder, what.split())
        if name is None:
            if folder in rules.folders:
                raise RulesError(path, number, f"{folder} has a rule already")
            rules.folders[folder] = rule
        else:
            if folder not in rules.folders:
                raise RulesError(path, number, f"{subject}: its folder {folder} has no rule above it")
            if subject in rules.files:
                raise RulesError(path, number, f"{subject} has a rule already")
            beyond = [w for w in what.split() if not within(rules.folders[folder], w)]
            if beyond:
                raise RulesError(path, number, f"{subject} may not have more than its folder: "
                                 f"{', '.join(beyond)} is not in {folder}'s rule")
            rules.files[subject] = rule
    return rules


def make_rule(path, number, rules, subject, folder, words):
    if not words:
        raise RulesError(path, number,
                         f"{subject} may include nothing: write what it may include after the colon")
    folders, outside = [], []
    for word in words:
        if "/" in word:
            outside.append(word)
        elif word == folder:
            raise RulesError(path, number,
                             f"{subject} names its own folder: a folder may always include itself")
        elif word in rules.folders:
            folders.append(word)
            # What a folder may include brings the outside headers it may.
            outside.extend(rules.folders[word].outside)
        else:
            raise RulesError(path, number, f"{subject} names {word}, which has no rule above it "
                             "(each folder includes only folders below it)")
    return Rule(subject, number, words, folders, outside)


def within(rule, word):
    """Whether a word of a file's rule is within its folder's rule."""
    if "/" not in word:
        return word in rule.folders
    return rule.allows_outside(word)


def runner_files(root):
    runner = os.path.join(root, "runner")
    for directory, subdirectories, names in os.walk(runner):
        subdirectories.sort()
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(directory, name)
                yield os.path.relpath(full, root).replace(os.sep, "/")


def check(root, rules):
    """The broken rules, as lines to print."""
    problems = []
    used = set()
    ruled = set()  # the files' rules that name a file
    for file in runner_files(root):
        parts = file.split("/")
        if len(parts) != 3:
            problems.append(f"{file}: outside any folder of runner/, so no rule covers it")
            continue
        folder = parts[1]
        if folder not in rules.folders:
            problems.append(f"{file}: the folder {folder} has no rule in the rules file")
            continue
        stem = folder + "/" + os.path.splitext(parts[2])[0]
        rule = rules.files.get(stem, rules.folders[folder])
        if stem in rules.files:
            ruled.add(stem)
        with open(os.path.join(root, file), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1) or match.group(2)
                if allowed(header, folder, rule):
                    continue
                if (file, header) in rules.exceptions:
                    used.add((file, header))
                    continue
                problems.append(f"{file}:{number}: {rule.name} may not include {header} "
                                f"({rule.name} may include: {', '.join(rule.written)})")
    for stem, rule in rules.files.items():
        if stem not in ruled:
            problems.append(f"{rules.path}:{rule.line}: the rule of {stem} names no file: "
                            f"runner/{stem}.h and runner/{stem}.cpp are not there")
    for (file, header), number in sorted(rules.exceptions.items(), key=lambda e: e[1]):
        if (file, header) not in used:
            problems.append(f"{rules.path}:{number}: the exception {file}: {header} "
                            "matches no include that breaks a rule: remove it")
    return problems


def allowed(header, folder, rule):
    parts = header.split("/")
    if parts[0] == "runner" and len(parts) == 3:
        return parts[1] == folder or parts[1] in rule.folders
    return rule.allows_outside(header)


def shown_path(path, root):
    """A path under root as from root (runner/include_rules.txt), others as given."""
    relative = os.path.relpath(os.path.abspath(path), os.path.abspath(root))
    return path if relative.startswith("..") else relative.replace(os.sep, "/")


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Checks runner/'s include lines against its rules.")
    parser.add_argument("root", nargs="?", default=here, help="the source tree")
    parser.add_argument("--rules", help="the rules file (default: ROOT/runner/include_rules.txt)")
    arguments = parser.parse_args()
    rules_path = arguments.rules or os.path.join(arguments.root, "runner", "include_rules.txt")
    try:
        rules = read_rules(rules_path, shown_path(rules_path, arguments.root))
    except RulesError as error:
        print(error, file=sys.stderr)
        return 2
    except OSError as error:
        print(f"{rules_path}: {error.strerror}", file=sys.stderr)
        return 2
    problems = check(arguments.root, rules)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} {'lines break' if len(problems) != 1 else 'line breaks'} "
              f"the rules of {rules.path}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
