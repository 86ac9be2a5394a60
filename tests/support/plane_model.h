// The flattening a region should get, worked out independently of the
// module in double precision: the expected plane of a region and the check
// that every point went onto it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/host_types.h"

namespace test_support {

struct D3 {
  double x, y, z;
};
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 Cross(D3 a, D3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(D3 a) { return std::sqrt(Dot(a, a)); }
inline D3 Unit(D3 a) {
  const double length = Length(a);
  return length == 0.0 ? D3{0, 0, 0} : a * (1.0 / length);
}

// The world position of p under m (the host's matrix layout).
inline D3 World(const Matrix& m, const Vector& p) {
  return D3{m.offset.x, m.offset.y, m.offset.z} + D3{m.axisX.x, m.axisX.y, m.axisX.z} * p.x +
         D3{m.axisY.x, m.axisY.y, m.axisY.z} * p.y + D3{m.axisZ.x, m.axisZ.y, m.axisZ.z} * p.z;
}

struct Plane {
  D3 normal;  // unit; (0, -1, 0) when the normals cancel or vanish
  D3 centre;
};

// The plane a region of polygons should be flattened into: through the mean
// of the polygon centres, perpendicular to the sum of the unit normals of
// the diagonals' cross products (the b-to-d and a-to-c diagonals).
inline Plane ExpectedPlane(const Matrix& m, const std::vector<Vector>& points,
                           const std::vector<Polygon>& polygons, const std::vector<int32_t>& region) {
  D3 normalSum{0, 0, 0}, centreSum{0, 0, 0};
  for (int32_t index : region) {
    const Polygon& p = polygons[size_t(index)];
    const D3 a = World(m, points[size_t(p.a)]), b = World(m, points[size_t(p.b)]);
    const D3 c = World(m, points[size_t(p.c)]), d = World(m, points[size_t(p.d)]);
    normalSum = normalSum + Unit(Cross(Unit(c - a), Unit(d - b)));
    centreSum = centreSum + (p.c == p.d ? (a + b + c) * (1.0 / 3.0) : (a + b + c + d) * 0.25);
  }
  Plane plane;
  plane.normal = Length(normalSum) == 0.0 ? D3{0, -1, 0} : Unit(normalSum);
  plane.centre = centreSum * (1.0 / double(region.size()));
  return plane;
}

// w moved orthogonally onto the plane.
inline D3 Project(const Plane& plane, D3 w) {
  return w - plane.normal * Dot(w - plane.centre, plane.normal);
}

// Every point of the region's polygons, now at after, must be the orthogonal
// projection of where it was (before) onto plane, in world space, within
// tolerance. Returns the largest deviation seen.
inline double CheckProjected(const Matrix& m, const Plane& plane, const std::vector<Vector>& before,
                             const std::vector<Vector>& after, const std::vector<Polygon>& polygons,
                             const std::vector<int32_t>& region, double tolerance) {
  double worst = 0;
  for (int32_t index : region) {
    const Polygon& p = polygons[size_t(index)];
    for (int32_t corner : {p.a, p.b, p.c, p.d}) {
      const D3 expected = Project(plane, World(m, before[size_t(corner)]));
      const D3 seen = World(m, after[size_t(corner)]);
      const double deviation = Length(seen - expected);
      const double distance = std::fabs(Dot(seen - plane.centre, plane.normal));
      worst = std::max(worst, deviation);
      EXPECT_LE(deviation, tolerance)
          << "point " << corner << ": expected world (" << expected.x << ", " << expected.y << ", "
          << expected.z << "), seen (" << seen.x << ", " << seen.y << ", " << seen.z << ")";
      EXPECT_LE(distance, tolerance) << "point " << corner << " lies " << distance
                                     << " off the plane";
    }
  }
  return worst;
}

}  // namespace test_support
