#!/usr/bin/env python3
"""Writes the seeds of the OBJ reader's fuzz target into fuzz/obj-corpus.

The files of tests/data/real-obj and examples/ are seeds as they are
(scripts/test-all.sh names them); these add the cases the reader has been
wrong about or must refuse, one small text each.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
QUAD = b"v 0 0 0.02\nv 1 0 -0.03\nv 1 1 0.01\nv 0 1 -0.02\n"

SEEDS = {
    "continued-group": QUAD + b"g left \\\nright\nf 1 2 3 4\n",
    "continued-face-and-vertex": b"v 0 0 \\\r\n 0.5\nv 1 0 0\nv 1 1\\\n 0\nf 1 \\\n 2 \\\r 3\n",
    "continuation-not-before-line-end": QUAD + b"g a\\ \nf 1 2 3 4\nl 1 2 \\",
    "comment-does-not-continue": QUAD + b"# note \\\nf 1 2 3 4 # the quad \\\nf 1 2 3\n",
    "continued-blank-then-statement": QUAD + b"\\\nf 1 2 3\n\\",
    "fo-and-superseded": QUAD + b"fo 1 2 3 4\nbsp 1 2\nbzp 1\ncdc 1\ncdp 2\nres 4 4\n",
    "hash-in-names": QUAD + b"o Object #1\nusemtl Material #25\nf 1 2 3\n"
                            b"usemtl Material #26 \ng a #b # c\nf 1 3 4\n",
    "unknown-statements": QUAD + b"curv2 1 2\nxyz 1\nfoo\nxyz\nf 1 2 3 4\n",
    "joined-with-byte-order-marks": b"\xef\xbb\xbf" + QUAD + b"f 1 2 3 4\n\xef\xbb\xbfv 5 5 5\nf -1 1 2\n",
    "control-byte-before-keyword": QUAD + b"\x0cf 1 2 3\n",
    "leading-zeros": QUAD + b"vt 0 0\nvn 0 0 1\nf 0001 00000000000002 3/001 04//0001\n",
    "tiny-numbers": b"v 1e-400 -1e-50 -0\nv 1 0 1e-46\nv 1 1 +2.5e-39\nf 1 2 3\n",
    "carriage-return-runs": b"v 0 0 0\r\r\nv 1 0 0\r\r\r\nv 1 1 0\rv 0 1 0\r\r\nf 1 2 3 4\r\n",
    "relative-references": QUAD + b"vt 0 0\nvn 0 0 1\nf -4/-1/-1 -3/-1/-1 -2//-1 -1\n",
    "long-face": b"".join(b"v %d %d 0.0%d\n" % (i % 3, i // 3, i % 7) for i in range(9))
                 + b"f 1 2 3 6 9 8 7 4\nl 1 2\np 3\n",
    "prose": b"# notes\n\nThis mesh is in the other folder.\n",
    "ply-head": b"ply\nformat ascii 1.0\nelement vertex 3\n",
    "nul-byte": QUAD + b"f 1 2 3\0\n",
    "bad-vertex-on-continued-line": b"v 1 2 \\\n x\n",
    "keywords-run-into-the-next-byte": QUAD + b"v\xc2\xa00 0 0\nvt1 0\nvn\x0b0 0 1\nf\x0c1 2 3\nfo1 2 3\n",
    "words-that-start-with-a-keyword": QUAD + b"vx 1\nfake 2\nvertex 1 2 3\nvtx\nfoo\nf 1 2 3 4\n",
}

if __name__ == "__main__":
    folder = os.path.join(HERE, "obj-corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
