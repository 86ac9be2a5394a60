#!/usr/bin/env python3
"""Writes a noisy grid of hexagons as OBJ for timing and measuring the runner
on faces of more than four corners: bench/brick_grid_obj.py 1000 > bricks.obj
(default 1000: about one million faces). Each face is a brick two cells wide
and one high, laid in staggered rows as in a wall: six corners, the middle
ones of its long sides shared with the bricks above and below, so that every
face is split and the faces stay joined at their sides."""
import sys

from grid_obj import noisy_points, write_lines


def bricks(columns, rows):
    for j in range(rows):
        for i in range(j % 2, columns - 1, 2):
            a = j * (columns + 1) + i + 1  # OBJ indices start at 1
            above = a + columns + 1
            yield "f %d %d %d %d %d %d\n" % (a, a + 1, a + 2, above + 2, above + 1, above)


if __name__ == "__main__":
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    columns, rows = 2 * n, n  # cells
    write_lines(sys.stdout, noisy_points(columns, rows))
    write_lines(sys.stdout, bricks(columns, rows))
