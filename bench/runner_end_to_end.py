#!/usr/bin/env python3
"""Times flatten-run end to end on a large OBJ file: load, Execute and write
as the runner reports them, the process's wall and processor time, repeated.

    bench/runner_end_to_end.py RUNNER [--size 1000] [--runs 7] [--instructions]

Makes the noisy N x N quad grid with grid_obj.py (in a temporary folder, or
reuses GRID.obj given with --grid), runs
`flatten-run --json -o OUT GRID --select all` --runs times and prints every
run and the median and minimum of each figure. With --instructions it also
counts the instructions of one run under valgrind (callgrind), which a shared
machine does not disturb: the runner's whole process, both threads."""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run_once(runner, grid, out):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run([runner, "--json", "-o", out, grid, "--select", "all"],
                          capture_output=True, text=True, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times = json.loads(done.stdout)["times_ms"]
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return {"load": times["load"] / 1e3, "execute": times["execute"] / 1e3,
            "neighbour": times["neighbour_build"] / 1e3, "write": times["write"] / 1e3,
            "wall": wall, "cpu": cpu, "rss_mb": after.ru_maxrss / 1024}


def instructions(runner, grid, out, folder):
    log = os.path.join(folder, "callgrind.out")
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log,
                           runner, "-q", "-o", out, grid], capture_output=True, text=True)
    for line in done.stderr.splitlines():
        if "refs:" in line:
            return int(line.split("refs:")[1].replace(",", "").strip())
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("--size", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--grid", help="an existing grid OBJ to use")
    parser.add_argument("--instructions", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        grid = args.grid
        if grid is None:
            grid = os.path.join(folder, "grid.obj")
            with open(grid, "w") as f:
                subprocess.run([sys.executable, os.path.join(HERE, "grid_obj.py"), str(args.size)],
                               stdout=f, check=True)
        out = os.path.join(folder, "flat.obj")
        print("%s: %.1f MB" % (grid, os.path.getsize(grid) / 1e6))
        keys = ["load", "execute", "neighbour", "write", "wall", "cpu", "rss_mb"]
        print("run  " + " ".join("%9s" % k for k in keys))
        runs = []
        for i in range(args.runs):
            r = run_once(args.runner, grid, out)
            runs.append(r)
            print("%3d  " % (i + 1) + " ".join("%9.3f" % r[k] for k in keys))
        for name, f in (("median", statistics.median), ("min", min)):
            print("%-4s " % name[:4] + " ".join("%9.3f" % f([r[k] for r in runs]) for k in keys))
        if args.instructions:
            n = instructions(args.runner, grid, out, folder)
            print("instructions (one run, both threads): %s" % ("{:,}".format(n) if n else "n/a"))


if __name__ == "__main__":
    main()
