// The index arrays the views draw from a run's host polygons: triangles
// sorted by colour class (so that each class is one draw call) and polygon
// outlines.

import { REGION_PALETTE } from './palette.js';

// Colour classes: 0 polygons in no region; 1..P region r in palette colour
// (r - 1) % P + 1; P+1..2P the same colours for regions whose plane is
// poorly determined (drawn hatched).
export const CLASS_COUNT = 2 * REGION_PALETTE.length + 1;

export function classOf(region, poorPlane) {
  if (region === 0) return 0;
  const P = REGION_PALETTE.length;
  return 1 + ((region - 1) % P) + (poorPlane[region - 1] ? P : 0);
}

function isTriangle(corners, p) {
  return corners[4 * p + 2] === corners[4 * p + 3];
}

// { index, groups: [{ start, count, materialIndex }] }: a quad a b c d as
// the triangles a b c and a c d, a triangle (c == d) as a b c.
export function sortedTriangles(run) {
  const poorPlane = run.regions.map((r) => Boolean(r.poorly_determined_plane));
  const { corners, region } = run;
  const polygonClass = new Uint8Array(run.host_polygons);
  const triangles = new Float64Array(CLASS_COUNT);
  for (let p = 0; p < run.host_polygons; ++p) {
    const c = classOf(region[p], poorPlane);
    polygonClass[p] = c;
    triangles[c] += isTriangle(corners, p) ? 1 : 2;
  }
  const next = new Float64Array(CLASS_COUNT);
  const groups = [];
  let start = 0;
  for (let c = 0; c < CLASS_COUNT; ++c) {
    next[c] = start;
    if (triangles[c] > 0) groups.push({ start, count: 3 * triangles[c], materialIndex: c });
    start += 3 * triangles[c];
  }
  const index = run.points > 65535 ? new Uint32Array(start) : new Uint16Array(start);
  for (let p = 0; p < run.host_polygons; ++p) {
    const c = polygonClass[p];
    let k = next[c];
    const a = corners[4 * p], b = corners[4 * p + 1], cc = corners[4 * p + 2], d = corners[4 * p + 3];
    index[k++] = a; index[k++] = b; index[k++] = cc;
    if (cc !== d) { index[k++] = a; index[k++] = cc; index[k++] = d; }
    next[c] = k;
  }
  return { index, groups };
}

// Line segments along every polygon's edges, or along those of the polygons
// p for which only(p) holds. An edge between two polygons is drawn twice,
// which costs less than finding the pairs.
export function outlineSegments(run, only = () => true) {
  const { corners } = run;
  let count = 0;
  for (let p = 0; p < run.host_polygons; ++p) if (only(p)) count += isTriangle(corners, p) ? 6 : 8;
  const index = run.points > 65535 ? new Uint32Array(count) : new Uint16Array(count);
  let k = 0;
  for (let p = 0; p < run.host_polygons; ++p) {
    if (!only(p)) continue;
    const n = isTriangle(corners, p) ? 3 : 4;
    for (let e = 0; e < n; ++e) {
      index[k++] = corners[4 * p + e];
      index[k++] = corners[4 * p + ((e + 1) % n)];
    }
  }
  return index;
}
