// A point of the object in world space, in double precision: offset +
// p.x axisX + p.y axisY + p.z axisZ, as the host's matrix places it.
#pragma once

#include <array>
#include <cmath>

#include "host/host_types.h"

namespace runner {

using Point3 = std::array<double, 3>;

// The runner's own double-precision measures (not the module's float ones).
inline Point3 Minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Point3 Cross(const Point3& a, const Point3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Length(const Point3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

inline Point3 WorldPoint(const Matrix& m, const Vector& p) {
  return Point3{double(m.offset.x) + p.x * double(m.axisX.x) + p.y * double(m.axisY.x) +
                    p.z * double(m.axisZ.x),
                double(m.offset.y) + p.x * double(m.axisX.y) + p.y * double(m.axisY.y) +
                    p.z * double(m.axisZ.y),
                double(m.offset.z) + p.x * double(m.axisX.z) + p.y * double(m.axisY.z) +
                    p.z * double(m.axisZ.z)};
}

// A point's world position under one matrix, with the identity (the
// runner's default) as a plain conversion: the same numbers, less work on a
// large mesh.
class ToWorld {
 public:
  explicit ToWorld(const Matrix& m)
      : m_(m),
        identity_(m.offset.x == 0 && m.offset.y == 0 && m.offset.z == 0 && m.axisX.x == 1 &&
                  m.axisX.y == 0 && m.axisX.z == 0 && m.axisY.x == 0 && m.axisY.y == 1 &&
                  m.axisY.z == 0 && m.axisZ.x == 0 && m.axisZ.y == 0 && m.axisZ.z == 1) {}
  Point3 operator()(const Vector& p) const {
    return identity_ ? Point3{p.x, p.y, p.z} : WorldPoint(m_, p);
  }

 private:
  Matrix m_;
  bool identity_;
};

}  // namespace runner
