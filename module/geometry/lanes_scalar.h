// The four-lane layer (lanes.h) as four plain floats, for a CPU without one
// of the vector forms. Each lane is one single-precision operation, as the
// vector forms do it; masks and bitwise operations work on the lanes' bits,
// copied out and back so that no mask passes through a float register.
#pragma once

#include <math.h>
#include <stdint.h>

namespace scalar_lanes {

// The lanes are in index order, 0 to 3. A mask lane holds an all-ones or all-zero bit pattern, not
// a meaningful float value.
struct Float4 {
  float lane[4];
};

namespace detail {

inline uint32_t Bits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}

inline float FromBits(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}

// The pattern is copied in with memcpy, not assigned as a float, so the all-ones bits reach the
// lane unchanged.
inline void SetMaskLane(Float4* r, int i, bool set) {
  const uint32_t bits = set ? 0xFFFFFFFFu : 0u;
  __builtin_memcpy(&r->lane[i], &bits, sizeof bits);
}

}  // namespace detail

inline Float4 Set1(float f) {
  const Float4 r = {{f, f, f, f}};
  return r;
}
inline Float4 Zero() { return Set1(0.0f); }

inline Float4 Add(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = a.lane[i] + b.lane[i];
  return r;
}
inline Float4 Sub(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = a.lane[i] - b.lane[i];
  return r;
}
inline Float4 Mul(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = a.lane[i] * b.lane[i];
  return r;
}
inline Float4 Div(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = a.lane[i] / b.lane[i];
  return r;
}
inline Float4 Sqrt(Float4 a) {
  Float4 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = sqrtf(a.lane[i]);
  return r;
}

// This compares the lanes as floats, so -0 equals +0 and a NaN lane gives a clear mask even
// against itself.
inline Float4 EqualMask(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i) detail::SetMaskLane(&r, i, a.lane[i] == b.lane[i]);
  return r;
}
inline Float4 EqualMaskInt(const int32_t a[4], const int32_t b[4]) {
  Float4 r;
  for (int i = 0; i < 4; ++i) detail::SetMaskLane(&r, i, a[i] == b[i]);
  return r;
}

inline Float4 And(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i)
    r.lane[i] = detail::FromBits(detail::Bits(a.lane[i]) & detail::Bits(b.lane[i]));
  return r;
}
// Only the mask is complemented; b is taken as it is. For example, a mask lane of all ones clears
// that lane of b, and a zero mask lane keeps it.
inline Float4 AndNot(Float4 mask, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i)
    r.lane[i] = detail::FromBits(~detail::Bits(mask.lane[i]) & detail::Bits(b.lane[i]));
  return r;
}
inline Float4 Or(Float4 a, Float4 b) {
  Float4 r;
  for (int i = 0; i < 4; ++i)
    r.lane[i] = detail::FromBits(detail::Bits(a.lane[i]) | detail::Bits(b.lane[i]));
  return r;
}

// The two copies read exactly the three floats, 8 bytes and then 4, so the point needs no
// alignment and nothing past z is touched.
inline Float4 LoadPoint(const float* xyz) {
  Float4 r;
  __builtin_memcpy(&r.lane[0], xyz, 2 * sizeof(float));
  __builtin_memcpy(&r.lane[2], xyz + 2, sizeof(float));
  r.lane[3] = 0.0f;
  return r;
}

// Only xyz[0] to xyz[2] are written; lane 3 of row is dropped, and any float after z keeps its
// value.
inline void StorePoint(float* xyz, Float4 row) {
  __builtin_memcpy(xyz, &row.lane[0], 2 * sizeof(float));
  __builtin_memcpy(xyz + 2, &row.lane[2], sizeof(float));
}

// Lane 3 of each row is ignored. Row i becomes lane i of the outputs, so x = (r0[0], r1[0], r2[0],
// r3[0]).
inline void RowsToLanes(Float4 r0, Float4 r1, Float4 r2, Float4 r3, Float4* x, Float4* y,
                        Float4* z) {
  const Float4* rows[4] = {&r0, &r1, &r2, &r3};
  for (int i = 0; i < 4; ++i) {
    __builtin_memcpy(&x->lane[i], &rows[i]->lane[0], sizeof(float));
    __builtin_memcpy(&y->lane[i], &rows[i]->lane[1], sizeof(float));
    __builtin_memcpy(&z->lane[i], &rows[i]->lane[2], sizeof(float));
  }
}

inline void LanesToRows(Float4 x, Float4 y, Float4 z, Float4 rows[4]) {
  for (int i = 0; i < 4; ++i) {
    __builtin_memcpy(&rows[i].lane[0], &x.lane[i], sizeof(float));
    __builtin_memcpy(&rows[i].lane[1], &y.lane[i], sizeof(float));
    __builtin_memcpy(&rows[i].lane[2], &z.lane[i], sizeof(float));
    // Lane 3 is always +0, whatever the inputs held.
    rows[i].lane[3] = 0.0f;
  }
}

inline void Store(float out[4], Float4 v) { __builtin_memcpy(out, v.lane, sizeof v.lane); }

}  // namespace scalar_lanes
