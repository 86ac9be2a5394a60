#!/usr/bin/env python3
"""Writes a mesh of many one-face regions as OBJ, for measuring the runner's
memory and time per region (the record, --json and --report):

    bench/soup_obj.py triangles 1000000 > soup.obj   # an unwelded triangle soup
    bench/soup_obj.py quads 2000000 > quads.obj      # separate noisy quads

Every face has points of its own (no point is shared), as a converter that
writes each facet on its own gives: with --select all each face is a region.
The faces lie on a square grid of cells, one face a cell; a quad's corners
are off its plane by up to 0.05, so that flattening moves them."""
import random
import sys

if len(sys.argv) != 3 or sys.argv[1] not in ("triangles", "quads"):
    sys.exit(__doc__)
kind, count = sys.argv[1], int(sys.argv[2])
corners = 3 if kind == "triangles" else 4
side = 1
while side * side < count:
    side += 1
rng = random.Random(7)
out = sys.stdout
lines = []


def flush():
    out.write("".join(lines))
    lines.clear()


for n in range(count):
    x, z = n % side, n // side
    cell = [(x, z), (x + 0.9, z), (x + 0.9, z + 0.9), (x, z + 0.9)][:corners]
    for cx, cz in cell:
        lines.append("v %g %.6f %g\n" % (cx, rng.uniform(-0.05, 0.05), cz))
    if len(lines) > 100000:
        flush()
flush()
for n in range(count):
    first = n * corners + 1  # OBJ indices start at 1
    lines.append("f " + " ".join(str(first + k) for k in range(corners)) + "\n")
    if len(lines) > 100000:
        flush()
flush()
