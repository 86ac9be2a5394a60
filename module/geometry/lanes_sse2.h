// The four-lane layer (lanes.h) on x86 with SSE2. Packed add, subtract,
// multiply, divide and square root round each lane as the scalar
// instructions do.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

namespace sse2_lanes {

typedef __m128 Float4;

inline Float4 Set1(float f) { return _mm_set1_ps(f); }
inline Float4 Zero() { return _mm_setzero_ps(); }

inline Float4 Add(Float4 a, Float4 b) { return _mm_add_ps(a, b); }
inline Float4 Sub(Float4 a, Float4 b) { return _mm_sub_ps(a, b); }
inline Float4 Mul(Float4 a, Float4 b) { return _mm_mul_ps(a, b); }
inline Float4 Div(Float4 a, Float4 b) { return _mm_div_ps(a, b); }
inline Float4 Sqrt(Float4 a) { return _mm_sqrt_ps(a); }

inline Float4 EqualMask(Float4 a, Float4 b) { return _mm_cmpeq_ps(a, b); }
inline Float4 EqualMaskInt(const int32_t a[4], const int32_t b[4]) {
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_set_epi32(a[3], a[2], a[1], a[0]),
                                          _mm_set_epi32(b[3], b[2], b[1], b[0])));
}

inline Float4 And(Float4 a, Float4 b) { return _mm_and_ps(a, b); }
inline Float4 AndNot(Float4 mask, Float4 b) { return _mm_andnot_ps(mask, b); }
inline Float4 Or(Float4 a, Float4 b) { return _mm_or_ps(a, b); }

inline Float4 LoadPoint(const float* xyz) {
  const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(xyz));
  return _mm_movelh_ps(xy, _mm_load_ss(xyz + 2));
}

inline void StorePoint(float* xyz, Float4 row) {
  _mm_storel_pi(reinterpret_cast<__m64*>(xyz), row);
  _mm_store_ss(xyz + 2, _mm_movehl_ps(row, row));
}

inline void RowsToLanes(Float4 r0, Float4 r1, Float4 r2, Float4 r3, Float4* x, Float4* y,
                        Float4* z) {
  const __m128 xy01 = _mm_unpacklo_ps(r0, r1);  // x0 x1 y0 y1
  const __m128 xy23 = _mm_unpacklo_ps(r2, r3);  // x2 x3 y2 y3
  const __m128 z01 = _mm_unpackhi_ps(r0, r1);   // z0 z1 . .
  const __m128 z23 = _mm_unpackhi_ps(r2, r3);   // z2 z3 . .
  *x = _mm_movelh_ps(xy01, xy23);
  *y = _mm_movehl_ps(xy23, xy01);
  *z = _mm_movelh_ps(z01, z23);
}

inline void LanesToRows(Float4 x, Float4 y, Float4 z, Float4 rows[4]) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 xy01 = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
  const __m128 z01 = _mm_unpacklo_ps(z, zero);  // z0 0 z1 0
  const __m128 xy23 = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
  const __m128 z23 = _mm_unpackhi_ps(z, zero);  // z2 0 z3 0
  rows[0] = _mm_movelh_ps(xy01, z01);
  rows[1] = _mm_movehl_ps(z01, xy01);
  rows[2] = _mm_movelh_ps(xy23, z23);
  rows[3] = _mm_movehl_ps(z23, xy23);
}

inline void Store(float out[4], Float4 v) { _mm_storeu_ps(out, v); }

}  // namespace sse2_lanes
