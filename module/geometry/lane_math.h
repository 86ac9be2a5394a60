// The single-precision helpers of vector_math.h, four at a time: lane i of
// every result is what the scalar helper gives for lane i of the operands.
//
// That holds bit for bit because the lane layer's add, subtract, multiply,
// divide and square root (lanes.h) round each lane correctly, as the scalar
// operations do, and every expression here keeps the scalar one's order.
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

#include "geometry/lanes.h"
#include "host/host_types.h"

// x, y and z of four vectors, one vector per lane.
struct LaneVector {
  lanes::Float4 x, y, z;
};

// A matrix with every entry broadcast to all four lanes.
struct LaneMatrix {
  lanes::Float4 offsetX, offsetY, offsetZ;
  lanes::Float4 axisXx, axisXy, axisXz;
  lanes::Float4 axisYx, axisYy, axisYz;
  lanes::Float4 axisZx, axisZy, axisZz;
};

inline LaneMatrix BroadcastMatrix(const Matrix& m) {
  LaneMatrix r;
  r.offsetX = lanes::Set1(m.offset.x);
  r.offsetY = lanes::Set1(m.offset.y);
  r.offsetZ = lanes::Set1(m.offset.z);
  r.axisXx = lanes::Set1(m.axisX.x);
  r.axisXy = lanes::Set1(m.axisX.y);
  r.axisXz = lanes::Set1(m.axisX.z);
  r.axisYx = lanes::Set1(m.axisY.x);
  r.axisYy = lanes::Set1(m.axisY.y);
  r.axisYz = lanes::Set1(m.axisY.z);
  r.axisZx = lanes::Set1(m.axisZ.x);
  r.axisZy = lanes::Set1(m.axisZ.y);
  r.axisZz = lanes::Set1(m.axisZ.z);
  return r;
}

// (x, y, z, 0) of one point, read as 8 + 4 bytes.
inline lanes::Float4 LoadPoint(const Vector& p) { return lanes::LoadPoint(&p.x); }

// Writes lanes x, y and z of row as 8 + 4 bytes; lane 3 is not written.
inline void StorePoint(Vector* p, lanes::Float4 row) { lanes::StorePoint(&p->x, row); }

// Four points, p0 in lane 0 to p3 in lane 3.
inline LaneVector LoadLanes(const Vector& p0, const Vector& p1, const Vector& p2,
                            const Vector& p3) {
  LaneVector v;
  lanes::RowsToLanes(LoadPoint(p0), LoadPoint(p1), LoadPoint(p2), LoadPoint(p3), &v.x, &v.y,
                     &v.z);
  return v;
}

// The four vectors of v as rows (x, y, z, 0), lane 0's first.
inline void LanesToRows(const LaneVector& v, lanes::Float4 rows[4]) {
  lanes::LanesToRows(v.x, v.y, v.z, rows);
}

inline LaneVector Add(const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {lanes::Add(a.x, b.x), lanes::Add(a.y, b.y), lanes::Add(a.z, b.z)};
  return r;
}

inline LaneVector Subtract(const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {lanes::Sub(a.x, b.x), lanes::Sub(a.y, b.y), lanes::Sub(a.z, b.z)};
  return r;
}

inline LaneVector Scale(const LaneVector& a, lanes::Float4 s) {
  const LaneVector r = {lanes::Mul(a.x, s), lanes::Mul(a.y, s), lanes::Mul(a.z, s)};
  return r;
}

inline LaneVector Divide(const LaneVector& a, lanes::Float4 s) {
  const LaneVector r = {lanes::Div(a.x, s), lanes::Div(a.y, s), lanes::Div(a.z, s)};
  return r;
}

// a x b, as Cross in vector_math.h.
inline LaneVector Cross(const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {lanes::Sub(lanes::Mul(a.y, b.z), lanes::Mul(a.z, b.y)),
                        lanes::Sub(lanes::Mul(a.z, b.x), lanes::Mul(a.x, b.z)),
                        lanes::Sub(lanes::Mul(a.x, b.y), lanes::Mul(a.y, b.x))};
  return r;
}

// Lanes of a where mask is set, of b elsewhere.
inline LaneVector Select(lanes::Float4 mask, const LaneVector& a, const LaneVector& b) {
  const LaneVector r = {lanes::Or(lanes::And(mask, a.x), lanes::AndNot(mask, b.x)),
                        lanes::Or(lanes::And(mask, a.y), lanes::AndNot(mask, b.y)),
                        lanes::Or(lanes::And(mask, a.z), lanes::AndNot(mask, b.z))};
  return r;
}

// As Normalize in vector_math.h: a lane of exactly zero length gives +0 in
// every component; a NaN length gives NaNs.
inline LaneVector Normalize(const LaneVector& v) {
  const lanes::Float4 sum = lanes::Add(lanes::Add(lanes::Mul(v.x, v.x), lanes::Mul(v.y, v.y)),
                                lanes::Mul(v.z, v.z));
  const lanes::Float4 length = lanes::Sqrt(sum);
  const lanes::Float4 zero = lanes::EqualMask(length, lanes::Zero());
  const lanes::Float4 r = lanes::Div(lanes::Set1(1.0f), length);
  const LaneVector result = {lanes::AndNot(zero, lanes::Mul(v.x, r)),
                             lanes::AndNot(zero, lanes::Mul(v.y, r)),
                             lanes::AndNot(zero, lanes::Mul(v.z, r))};
  return result;
}

// One component of TransformPoint: ((x * axisX + offset) + y * axisY) + z * axisZ.
inline lanes::Float4 TransformComponent(const LaneVector& p, lanes::Float4 axisX, lanes::Float4 offset, lanes::Float4 axisY,
                                 lanes::Float4 axisZ) {
  return lanes::Add(lanes::Add(lanes::Add(lanes::Mul(p.x, axisX), offset), lanes::Mul(p.y, axisY)),
                    lanes::Mul(p.z, axisZ));
}

// As TransformPoint in vector_math.h.
inline LaneVector TransformPoint(const LaneMatrix& m, const LaneVector& p) {
  const LaneVector r = {TransformComponent(p, m.axisXx, m.offsetX, m.axisYx, m.axisZx),
                        TransformComponent(p, m.axisXy, m.offsetY, m.axisYy, m.axisZy),
                        TransformComponent(p, m.axisXz, m.offsetZ, m.axisYz, m.axisZz)};
  return r;
}
