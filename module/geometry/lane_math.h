// The single-precision helpers of vector_math.h, four at a time: lane i of
// every result is what the scalar helper gives for lane i of the operands.
//
// That holds bit for bit because SSE2's packed add, subtract, multiply,
// divide and square root round each lane correctly, as the scalar
// instructions do, and every expression here keeps the scalar one's order.
// The square root is the one exception in form, not in value: the scalar
// rule takes it through double, and a float square root rounded twice
// (53 >= 2 * 24 + 2) equals the one taken in float. Approximate reciprocals,
// fused multiply-add and reassociation would each change bits, and none is
// used.
//
// Host arrays are read and written 12 bytes per point, as an 8-byte and a
// 4-byte access: they carry no alignment and no slack past their last point,
// and a 16-byte access would reach into the next point or past the array.
#pragma once

#include <emmintrin.h>

#include "host/host_types.h"

// x, y and z of four vectors, one vector per lane.
struct LaneVector {
  __m128 x, y, z;
};

// A matrix with every entry broadcast to all four lanes.
struct LaneMatrix {
  __m128 offsetX, offsetY, offsetZ;
  __m128 axisXx, axisXy, axisXz;
  __m128 axisYx, axisYy, axisYz;
  __m128 axisZx, axisZy, axisZz;
};

inline LaneMatrix BroadcastMatrix(const Matrix& m) {
  LaneMatrix lanes;
  lanes.offsetX = _mm_set1_ps(m.offset.x);
  lanes.offsetY = _mm_set1_ps(m.offset.y);
  lanes.offsetZ = _mm_set1_ps(m.offset.z);
  lanes.axisXx = _mm_set1_ps(m.axisX.x);
  lanes.axisXy = _mm_set1_ps(m.axisX.y);
  lanes.axisXz = _mm_set1_ps(m.axisX.z);
  lanes.axisYx = _mm_set1_ps(m.axisY.x);
  lanes.axisYy = _mm_set1_ps(m.axisY.y);
  lanes.axisYz = _mm_set1_ps(m.axisY.z);
  lanes.axisZx = _mm_set1_ps(m.axisZ.x);
  lanes.axisZy = _mm_set1_ps(m.axisZ.y);
  lanes.axisZz = _mm_set1_ps(m.axisZ.z);
  return lanes;
}

// (x, y, z, 0) of one point, read as 8 + 4 bytes.
inline __m128 LoadPoint(const Vector& p) {
  const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.x));
  return _mm_movelh_ps(xy, _mm_load_ss(&p.z));
}

// Writes lanes x, y and z of row as 8 + 4 bytes; lane 3 is not written.
inline void StorePoint(Vector* p, __m128 row) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&p->x), row);
  _mm_store_ss(&p->z, _mm_movehl_ps(row, row));
}

// Four points, p0 in lane 0 to p3 in lane 3.
inline LaneVector LoadLanes(const Vector& p0, const Vector& p1, const Vector& p2,
                            const Vector& p3) {
  const __m128 r0 = LoadPoint(p0);
  const __m128 r1 = LoadPoint(p1);
  const __m128 r2 = LoadPoint(p2);
  const __m128 r3 = LoadPoint(p3);
  const __m128 xy01 = _mm_unpacklo_ps(r0, r1);  // x0 x1 y0 y1
  const __m128 xy23 = _mm_unpacklo_ps(r2, r3);  // x2 x3 y2 y3
  const __m128 z01 = _mm_unpackhi_ps(r0, r1);   // z0 z1 0 0
  const __m128 z23 = _mm_unpackhi_ps(r2, r3);   // z2 z3 0 0
  LaneVector v;
  v.x = _mm_movelh_ps(xy01, xy23);
  v.y = _mm_movehl_ps(xy23, xy01);
  v.z = _mm_movelh_ps(z01, z23);
  return v;
}

// The four vectors of v as rows (x, y, z, 0), lane 0's first.
inline void LanesToRows(const LaneVector& v, __m128 rows[4]) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 xy01 = _mm_unpacklo_ps(v.x, v.y);  // x0 y0 x1 y1
  const __m128 z01 = _mm_unpacklo_ps(v.z, zero);  // z0 0 z1 0
  const __m128 xy23 = _mm_unpackhi_ps(v.x, v.y);  // x2 y2 x3 y3
  const __m128 z23 = _mm_unpackhi_ps(v.z, zero);  // z2 0 z3 0
  rows[0] = _mm_movelh_ps(xy01, z01);
  rows[1] = _mm_movehl_ps(z01, xy01);
  rows[2] = _mm_movelh_ps(xy23, z23);
  rows[3] = _mm_movehl_ps(z23, xy23);
}

inline LaneVector Add(const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
  return r;
}

inline LaneVector Subtract(const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
  return r;
}

inline LaneVector Scale(const LaneVector& a, __m128 s) {
  const LaneVector r = {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)};
  return r;
}

inline LaneVector Divide(const LaneVector& a, __m128 s) {
  const LaneVector r = {_mm_div_ps(a.x, s), _mm_div_ps(a.y, s), _mm_div_ps(a.z, s)};
  return r;
}

// a x b, as Cross in vector_math.h.
inline LaneVector Cross(const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
                        _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
                        _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
  return r;
}

// Lanes of a where mask is set, of b elsewhere.
inline LaneVector Select(__m128 mask, const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {_mm_or_ps(_mm_and_ps(mask, a.x), _mm_andnot_ps(mask, b.x)),
                        _mm_or_ps(_mm_and_ps(mask, a.y), _mm_andnot_ps(mask, b.y)),
                        _mm_or_ps(_mm_and_ps(mask, a.z), _mm_andnot_ps(mask, b.z))};
  return r;
}

// As Normalize in vector_math.h: a lane of exactly zero length gives +0 in
// every component; a NaN length gives NaNs.
inline LaneVector Normalize(const LaneVector& v) {
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)),
                                _mm_mul_ps(v.z, v.z));
  const __m128 length = _mm_sqrt_ps(sum);
  const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
  const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), length);
  const LaneVector result = {_mm_andnot_ps(zero, _mm_mul_ps(v.x, r)),
                             _mm_andnot_ps(zero, _mm_mul_ps(v.y, r)),
                             _mm_andnot_ps(zero, _mm_mul_ps(v.z, r))};
  return result;
}

// One component of TransformPoint: ((x * axisX + offset) + y * axisY) + z * axisZ.
inline __m128 TransformComponent(const LaneVector& p, __m128 axisX, __m128 offset, __m128 axisY,
                                 __m128 axisZ) {
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, axisX), offset), _mm_mul_ps(p.y, axisY)),
                    _mm_mul_ps(p.z, axisZ));
}

// As TransformPoint in vector_math.h.
inline LaneVector TransformPoint(const LaneMatrix& m, const LaneVector& p) {
  const LaneVector r = {TransformComponent(p, m.axisXx, m.offsetX, m.axisYx, m.axisZx),
                        TransformComponent(p, m.axisXy, m.offsetY, m.axisYy, m.axisZy),
                        TransformComponent(p, m.axisXz, m.offsetZ, m.axisYz, m.axisZz)};
  return r;
}
