#!/usr/bin/env python3
"""The bit comparator against its own variant's results changed on purpose.

compare_test.py EXPORT FLATTEN_BITS COMPARE MODULE SOURCE_DIR

Exports an example and the lane meshes, replays them with this variant's
flatten_bits, and has flatten_bits_compare judge copies of the results: an
unchanged copy matches; one flipped bit, a zero's sign, a NaN turned infinite
and a missing mesh differ and are named; another NaN matches; a cut file is
refused.
"""
import os
import struct
import subprocess
import sys
import tempfile

export, replay, compare, module, source = sys.argv[1:6]


def read_results(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'flatbits', 'not a result set'
    version, count = struct.unpack_from('<II', data, 8)
    at, meshes = 16, []
    for _ in range(count):
        (length,) = struct.unpack_from('<I', data, at)
        name = data[at + 4:at + 4 + length].decode()
        at += 4 + length
        (points,) = struct.unpack_from('<I', data, at)
        bits = list(struct.unpack_from('<%dI' % (3 * points), data, at + 4))
        at += 4 + 12 * points
        meshes.append([name, bits])
    assert at == len(data), 'bytes left over'
    return version, meshes


def write_results(path, version, meshes):
    out = [b'flatbits', struct.pack('<II', version, len(meshes))]
    for name, bits in meshes:
        encoded = name.encode()
        out += [struct.pack('<I', len(encoded)), encoded,
                struct.pack('<I%dI' % len(bits), len(bits) // 3, *bits)]
    open(path, 'wb').write(b''.join(out))


def is_nan(bits):
    return bits & 0x7f800000 == 0x7f800000 and bits & 0x007fffff != 0


def first(meshes, test):
    for m, (name, bits) in enumerate(meshes):
        for i, b in enumerate(bits):
            if test(b):
                return m, i
    raise AssertionError('no coordinate of that kind in the results')


failures = []
with tempfile.TemporaryDirectory() as tmp:
    meshes_path = os.path.join(tmp, 'meshes.raw')
    reference = os.path.join(tmp, 'x.bits')
    subprocess.run([export, meshes_path, os.path.join(source, 'examples', 'noisy_panels.obj')],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([replay, module, meshes_path, reference], check=True)
    version, results = read_results(reference)

    def changed(change):
        meshes = [[name, list(bits)] for name, bits in results]
        return change(meshes)

    def set_bits(m, i, value):
        def change(meshes):
            meshes[m][1][i] = value
            return meshes
        return change

    finite = first(results, lambda b: b & 0x7f800000 not in (0, 0x7f800000))
    zero = first(results, lambda b: b == 0)
    nan = first(results, is_nan)
    flipped = results[finite[0]][1][finite[1]] ^ 1
    # (what, the copy's meshes or None for a cut file, exit status, words in the output)
    cases = [
        ('an unchanged copy', changed(lambda meshes: meshes), 0, ['same bits']),
        ('one flipped bit', changed(set_bits(*finite, flipped)), 1,
         [results[finite[0]][0], 'point %d %s' % (finite[1] // 3, 'xyz'[finite[1] % 3]),
          '0x%08x' % flipped, '0x%08x' % results[finite[0]][1][finite[1]]]),
        ('a zero of the other sign', changed(set_bits(*zero, 0x80000000)), 1,
         [results[zero[0]][0], '0x80000000, reference 0x00000000']),
        ('another NaN', changed(set_bits(*nan, 0x7fc00001 ^ (results[nan[0]][1][nan[1]] & 0x80000000))),
         0, ['same bits']),
        ('a NaN turned infinite', changed(set_bits(*nan, 0x7f800000)), 1,
         [results[nan[0]][0], '0x7f800000']),
        ('a missing mesh', changed(lambda meshes: meshes[:-1]), 1,
         [results[-1][0] + ': missing']),
        ('a cut file', None, 2, ['cannot compare']),
    ]
    for what, meshes, status, words in cases:
        copy = os.path.join(tmp, 'copy.bits')
        if meshes is None:
            open(copy, 'wb').write(open(reference, 'rb').read()[:-5])
        else:
            write_results(copy, version, meshes)
        run = subprocess.run([compare, reference, copy, 'copy'], capture_output=True, text=True)
        missing = [w for w in words if w not in run.stdout]
        if run.returncode != status or missing:
            failures.append('%s: exit %d (expected %d), missing %r in:\n%s' %
                            (what, run.returncode, status, missing, run.stdout + run.stderr))

for failure in failures:
    print('FAILED', failure)
sys.exit(1 if failures else 0)
