// The four-lane layer (lanes.h) on 64-bit ARM with NEON. vaddq, vsubq,
// vmulq, vdivq and vsqrtq round each lane as IEEE single precision; the
// fused forms (vfmaq, vmlaq) round once for two operations and are never
// used. Linux runs programs with flush-to-zero and default-NaN off, so
// subnormals are kept as on x86.
#pragma once

#include <arm_neon.h>
#include <stdint.h>

namespace neon_lanes {

typedef float32x4_t Float4;

inline Float4 Set1(float f) { return vdupq_n_f32(f); }
inline Float4 Zero() { return vdupq_n_f32(0.0f); }

inline Float4 Add(Float4 a, Float4 b) { return vaddq_f32(a, b); }
inline Float4 Sub(Float4 a, Float4 b) { return vsubq_f32(a, b); }
inline Float4 Mul(Float4 a, Float4 b) { return vmulq_f32(a, b); }
inline Float4 Div(Float4 a, Float4 b) { return vdivq_f32(a, b); }
inline Float4 Sqrt(Float4 a) { return vsqrtq_f32(a); }

inline Float4 EqualMask(Float4 a, Float4 b) { return vreinterpretq_f32_u32(vceqq_f32(a, b)); }
inline Float4 EqualMaskInt(const int32_t a[4], const int32_t b[4]) {
  return vreinterpretq_f32_u32(vceqq_s32(vld1q_s32(a), vld1q_s32(b)));
}

inline Float4 And(Float4 a, Float4 b) {
  return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
}
inline Float4 AndNot(Float4 mask, Float4 b) {
  return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(b), vreinterpretq_u32_f32(mask)));
}
inline Float4 Or(Float4 a, Float4 b) {
  return vreinterpretq_f32_u32(vorrq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
}

inline Float4 LoadPoint(const float* xyz) {
  return vcombine_f32(vld1_f32(xyz), vld1_lane_f32(xyz + 2, vdup_n_f32(0.0f), 0));
}

inline void StorePoint(float* xyz, Float4 row) {
  vst1_f32(xyz, vget_low_f32(row));
  vst1q_lane_f32(xyz + 2, row, 2);
}

inline void RowsToLanes(Float4 r0, Float4 r1, Float4 r2, Float4 r3, Float4* x, Float4* y,
                        Float4* z) {
  const float32x4x2_t t01 = vtrnq_f32(r0, r1);  // x0 x1 z0 z1 | y0 y1 . .
  const float32x4x2_t t23 = vtrnq_f32(r2, r3);  // x2 x3 z2 z3 | y2 y3 . .
  *x = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
  *y = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
  *z = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
}

inline void LanesToRows(Float4 x, Float4 y, Float4 z, Float4 rows[4]) {
  const float32x4x2_t xy = vtrnq_f32(x, y);            // x0 y0 x2 y2 | x1 y1 x3 y3
  const float32x4x2_t z0 = vtrnq_f32(z, Zero());       // z0 0 z2 0   | z1 0 z3 0
  rows[0] = vcombine_f32(vget_low_f32(xy.val[0]), vget_low_f32(z0.val[0]));
  rows[1] = vcombine_f32(vget_low_f32(xy.val[1]), vget_low_f32(z0.val[1]));
  rows[2] = vcombine_f32(vget_high_f32(xy.val[0]), vget_high_f32(z0.val[0]));
  rows[3] = vcombine_f32(vget_high_f32(xy.val[1]), vget_high_f32(z0.val[1]));
}

inline void Store(float out[4], Float4 v) { vst1q_f32(out, v); }

}  // namespace neon_lanes
