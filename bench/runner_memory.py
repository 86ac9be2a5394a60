#!/usr/bin/env python3
"""Measures flatten-run's wall time and peak memory per output option on one
mesh, one run at a time under /usr/bin/time -v:

    bench/runner_memory.py RUNNER MESH.obj [--rounds 1] [--variants plain,json,report]

  plain   flatten-run --select all -o OUT MESH (the text report to /dev/null)
  json    the same with --json (stdout to /dev/null)
  report  the same with --report PAGE.html
  check       flatten-run --select all --check TOL MESH (no mesh written;
              TOL 1e-9 lists every face that is not flat)
  check-json  the same with --json

Prints per variant the wall time and the maximum resident set size, and
their ratios to the plain run's. Make the mesh with soup_obj.py. The runs
are large (gigabytes for millions of regions before the record was
streamed): run one measurement at a time on a shared machine."""
import argparse
import os
import re
import statistics
import subprocess
import tempfile


def measure(command):
    done = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, errors="replace")
    wall = rss = None
    for line in done.stderr.splitlines():
        m = re.search(r"Elapsed \(wall clock\) time .*: (?:(\d+):)?(\d+):([\d.]+)", line)
        if m:
            wall = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", line)
        if m:
            rss = int(m.group(1)) / 1024
    if done.returncode != 0:
        # Shown, and measured all the same: a refusal costs time and memory too.
        errors = [l for l in done.stderr.splitlines() if l.startswith("flatten-run: error")]
        print("%s exited %d: %s" % (" ".join(command), done.returncode,
                                    errors[-1] if errors else "(no error message)"))
    return wall, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("mesh")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--variants", default="plain,json,report")
    args = parser.parse_args()
    runner = os.path.abspath(args.runner)
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "flat.obj")
        page = os.path.join(folder, "page.html")
        plain = [runner, "--select", "all", "-o", out, args.mesh]
        commands = {"plain": plain,
                    "json": plain[:-1] + ["--json", args.mesh],
                    "report": plain[:-1] + ["--report", page, args.mesh],
                    "check": [runner, "--select", "all", "--check", "1e-9", args.mesh],
                    "check-json": [runner, "--select", "all", "--check", "1e-9", "--json",
                                   args.mesh]}
        names = args.variants.split(",")
        results = {name: [] for name in names}
        for i in range(args.rounds):
            for name in names:
                results[name].append(measure(commands[name]))
                wall, rss = results[name][-1]
                print("round %d %-10s %8.2f s %8.0f MB" % (i + 1, name, wall, rss), flush=True)
        med = statistics.median
        walls = {n: med([w for w, _ in results[n]]) for n in names}
        rsss = {n: med([r for _, r in results[n]]) for n in names}
        print("%-10s %9s %9s %10s %10s" % ("", "wall s", "peak MB", "wall/plain", "peak/plain"))
        for name in names:
            base = "plain" in names
            print("%-10s %9.2f %9.0f %10s %10s" %
                  (name, walls[name], rsss[name],
                   "%.2f" % (walls[name] / walls["plain"]) if base else "-",
                   "%.2f" % (rsss[name] / rsss["plain"]) if base else "-"))


if __name__ == "__main__":
    main()
