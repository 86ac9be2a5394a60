#!/usr/bin/env python3
"""Times flatten-run end to end on a large OBJ file against the walk floor
kernel on the same mesh, in one run of this script.

    bench/runner_end_to_end.py RUNNER [--walk-floor WALK_FLOOR] [--size 1000]
                               [--grid GRID.obj] [--rounds 5] [--instructions]

Makes the noisy N x N quad grid with grid_obj.py (in a temporary folder, or
uses GRID.obj given with --grid) and runs, interleaved, --rounds times:

  plain      flatten-run --select all -o OUT GRID
  no-thp     the same with transparent huge pages disabled for the process
             (prctl PR_SET_THP_DISABLE before exec, inherited by the runner)
  report     the same with --report PAGE.html
  json       the same with --json, for the runner's own breakdown of times
  walk floor walk_floor GRID (its median of 5 warm passes, in-process)

Per runner run: wall time, processor time, minor page faults of the child
alone (ru_minflt from wait4) per polygon, peak resident memory. The ratio
whole run / walk floor is taken per round (both measured within seconds of
each other) and its median printed: of wall times, and of processor times
(the runner's user + system time of both its threads against the kernel's
thread time), which a loaded machine disturbs less. Pin the script to one core
(taskset -c 1) on a shared machine. With --instructions it also counts the
instructions of one plain run under valgrind (callgrind)."""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PR_SET_THP_DISABLE = 41


def disable_thp():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_THP_DISABLE)")


def measure(command, preexec=None):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            if preexec:
                preexec()
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execv(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s exited %d" % (" ".join(command), code))
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "minflt": usage.ru_minflt,
            "rss_mb": usage.ru_maxrss / 1024}


def walk_floor(tool, grid):
    done = subprocess.run([tool, grid, "5"], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def runner_times(runner, grid, out):
    done = subprocess.run([runner, "--json", "--select", "all", "-o", out, grid],
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)["times_ms"]


def instructions(runner, grid, out, folder):
    log = os.path.join(folder, "callgrind.out")
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log,
                           runner, "-q", "--select", "all", "-o", out, grid],
                          capture_output=True, text=True)
    for line in done.stderr.splitlines():
        if "refs:" in line:
            return int(line.split("refs:")[1].replace(",", "").strip())
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("--walk-floor", help="the walk_floor tool (default: beside RUNNER)")
    parser.add_argument("--size", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--grid", help="an existing grid OBJ to use")
    parser.add_argument("--instructions", action="store_true")
    args = parser.parse_args()
    runner = os.path.abspath(args.runner)
    tool = args.walk_floor or os.path.join(os.path.dirname(runner), "walk_floor")
    with tempfile.TemporaryDirectory() as folder:
        grid = args.grid
        if grid is None:
            grid = os.path.join(folder, "grid.obj")
            with open(grid, "w") as f:
                subprocess.run([sys.executable, os.path.join(HERE, "grid_obj.py"), str(args.size)],
                               stdout=f, check=True)
        out = os.path.join(folder, "flat.obj")
        page = os.path.join(folder, "page.html")
        plain = [runner, "--select", "all", "-o", out, grid]
        variants = [("plain", plain, None),
                    ("no-thp", plain, disable_thp),
                    ("report", plain[:-1] + ["--report", page, grid], None)]
        floor = walk_floor(tool, grid)
        polygons = floor["polygons"]
        print("%s: %.1f MB, %d polygons, %d regions" %
              (grid, os.path.getsize(grid) / 1e6, polygons, floor["regions"]))
        results = {name: [] for name, _, _ in variants}
        floors, floor_cpus, ratios, cpu_ratios, breakdowns = [], [], [], [], []
        for i in range(args.rounds):
            for name, command, preexec in variants:
                results[name].append(measure(command, preexec))
            breakdowns.append(runner_times(runner, grid, out))
            kernel = walk_floor(tool, grid)
            f, fc = kernel["median_seconds"], kernel["median_processor_seconds"]
            floors.append(f)
            floor_cpus.append(fc)
            ratios.append({name: results[name][-1]["wall"] / f for name, _, _ in variants})
            cpu_ratios.append({name: results[name][-1]["cpu"] / fc for name, _, _ in variants})
            print("round %d: floor %.4f s; " % (i + 1, f) +
                  "; ".join("%s %.3f s %.4f flt/poly %.0f MB" %
                            (name, results[name][-1]["wall"],
                             results[name][-1]["minflt"] / polygons, results[name][-1]["rss_mb"])
                            for name, _, _ in variants))
        print()
        print("%-8s %9s %9s %11s %9s %12s %12s" % ("", "wall s", "cpu s", "flt/poly", "peak MB",
                                                    "run/floor", "cpu/floor"))
        med = statistics.median
        for name, _, _ in variants:
            r = results[name]
            print("%-8s %9.3f %9.3f %11.4f %9.0f %12.2f %12.2f" %
                  (name, med([x["wall"] for x in r]), med([x["cpu"] for x in r]),
                   med([x["minflt"] for x in r]) / polygons, med([x["rss_mb"] for x in r]),
                   med([x[name] for x in ratios]), med([x[name] for x in cpu_ratios])))
        print("walk floor: median %.4f s (%.1f ns per polygon), min %.4f s; processor %.4f s" %
              (med(floors), med(floors) * 1e9 / polygons, min(floors), med(floor_cpus)))
        keys = sorted(set().union(*breakdowns))
        print("runner's times (ms, median of --json runs): " +
              ", ".join("%s %.1f" % (k, med([b[k] for b in breakdowns if b.get(k) is not None]))
                        for k in keys if any(b.get(k) is not None for b in breakdowns)))
        if args.instructions:
            n = instructions(runner, grid, out, folder)
            print("instructions (one plain run, both threads): %s" %
                  ("{:,}".format(n) if n else "n/a"))


if __name__ == "__main__":
    main()
