#!/usr/bin/env python3
"""Writes a noisy N x N quad grid as OBJ (default N = 1000: one million quads)
for timing the runner end to end: bench/grid_obj.py 1000 > grid.obj"""
import random
import sys


def write_lines(out, lines):
    """Writes the lines in chunks of about 100,000, never all at once."""
    chunk = []
    for line in lines:
        chunk.append(line)
        if len(chunk) > 100000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))


def noisy_points(columns, rows):
    """The grid's points, row after row, each lifted by noise of +-0.25."""
    rng = random.Random(7)
    for j in range(rows + 1):
        for i in range(columns + 1):
            yield "v %d %.6f %d\n" % (i, rng.uniform(-0.25, 0.25), j)


def quads(n):
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i + 1  # OBJ indices start at 1
            yield "f %d %d %d %d\n" % (a, a + 1, a + n + 2, a + n + 1)


if __name__ == "__main__":
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    write_lines(sys.stdout, noisy_points(n, n))
    write_lines(sys.stdout, quads(n))
