// The viewer's index arrays: every polygon drawn once, in the draw group of
// its colour class, with the right triangles and outlines.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { CLASS_COUNT, classOf, outlineSegments, sortedTriangles } from '../src/geometry.js';
import { REGION_PALETTE } from '../src/palette.js';

const P = REGION_PALETTE.length;

// A strip of n polygons over 2n + 2 points: quads, and every third polygon
// a triangle (its last corner repeated).
function strip(n, regionOf, poor = [], pointsBeyond = 0) {
  const corners = new Uint32Array(4 * n);
  for (let p = 0; p < n; ++p) {
    const a = pointsBeyond + 2 * p;
    corners.set(p % 3 === 2 ? [a, a + 2, a + 3, a + 3] : [a, a + 2, a + 3, a + 1], 4 * p);
  }
  const region = Uint32Array.from({ length: n }, (_, p) => regionOf(p));
  const regionCount = Math.max(0, ...region);
  const regions = Array.from({ length: regionCount }, (_, r) => ({ poorly_determined_plane: poor.includes(r) }));
  return { host_polygons: n, points: pointsBeyond + 2 * n + 2, corners, region, regions };
}

// The triangles of the index as sorted "a,b,c" strings per group, and the
// expected ones from the polygons.
function trianglesByGroup(run) {
  const { index, groups } = sortedTriangles(run);
  const drawn = new Map();
  let covered = 0;
  for (const g of groups) {
    assert.equal(g.start, covered, 'groups are contiguous and in order');
    assert.ok(g.count > 0 && g.count % 3 === 0);
    covered += g.count;
    const list = [];
    for (let k = g.start; k < g.start + g.count; k += 3) list.push([...index.slice(k, k + 3)].join(','));
    drawn.set(g.materialIndex, list.sort());
  }
  assert.equal(covered, index.length, 'the groups cover the index');
  const poor = run.regions.map((r) => r.poorly_determined_plane);
  const expected = new Map();
  for (let p = 0; p < run.host_polygons; ++p) {
    const [a, b, c, d] = run.corners.slice(4 * p, 4 * p + 4);
    const list = expected.get(classOf(run.region[p], poor)) ?? [];
    list.push([a, b, c].join(','));
    if (c !== d) list.push([a, c, d].join(','));
    expected.set(classOf(run.region[p], poor), list);
  }
  for (const list of expected.values()) list.sort();
  return { drawn, expected, index };
}

describe('sortedTriangles', () => {
  test('each polygon is drawn once, in the group of its region colour, quads as two triangles', () => {
    // Unselected polygons, more regions than palette colours, poor planes.
    const run = strip(60, (p) => (p % 5 === 0 ? 0 : 1 + (p % (P + 3))), [1, P + 1]);
    const { drawn, expected } = trianglesByGroup(run);
    assert.deepEqual(drawn, expected);
    assert.ok(drawn.has(0) && drawn.has(1 + P + 1), 'unselected and hatched groups are used');
    for (const c of drawn.keys()) assert.ok(c >= 0 && c < CLASS_COUNT);
  });

  test('indices beyond 65535 points are kept whole', () => {
    const run = strip(10, (p) => p % 2, [], 70000);
    const { drawn, expected, index } = trianglesByGroup(run);
    assert.ok(index instanceof Uint32Array);
    assert.deepEqual(drawn, expected);
    assert.ok(sortedTriangles(strip(10, () => 1)).index instanceof Uint16Array, 'small meshes use 16 bits');
  });
});

describe('outlineSegments', () => {
  test('every polygon edge once per polygon: four for a quad, three for a triangle', () => {
    const run = strip(7, () => 0, [], 70000);
    const segments = outlineSegments(run);
    const edges = [];
    for (let k = 0; k < segments.length; k += 2) edges.push(`${segments[k]}-${segments[k + 1]}`);
    const expected = [];
    for (let p = 0; p < run.host_polygons; ++p) {
      const c = [...run.corners.slice(4 * p, 4 * p + 4)];
      const n = c[2] === c[3] ? 3 : 4;
      for (let e = 0; e < n; ++e) expected.push(`${c[e]}-${c[(e + 1) % n]}`);
    }
    assert.deepEqual(edges, expected);
  });

  test('only the polygons asked for: those beyond a check\'s tolerance', () => {
    const run = strip(7, () => 0);
    const segments = outlineSegments(run, (p) => p === 2 || p === 4);
    // Polygon 2 is a triangle over points 4, 6, 7; polygon 4 a quad over 8, 10, 11, 9.
    assert.deepEqual([...segments], [4, 6, 6, 7, 7, 4, 8, 10, 10, 11, 11, 9, 9, 8]);
    assert.equal(outlineSegments(run, () => false).length, 0);
  });
});
