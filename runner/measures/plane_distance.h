// How far a set of points is from being flat: the largest distance of the
// points to their least-squares plane, in double precision and independent
// of the module's own plane fit.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "runner/measures/world_point.h"

namespace runner {

// The unit normal of the least-squares plane of points with the given
// scatter matrix (the sum of the outer products of point - centroid): the
// eigenvector of the scatter's smallest eigenvalue.
Point3 LeastSquaresNormal(const double scatter[3][3]);

// The least-squares plane of some points: it passes through origin + mean
// (the centroid, kept as two parts: the sums are taken relative to the
// first point, which keeps them as small as the points' spread) with the
// unit normal.
struct PlaneFit {
  Point3 origin;
  Point3 mean;
  Point3 normal;
};

inline double SignedDistance(const PlaneFit& plane, const Point3& p) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (p[k] - plane.origin[k] - plane.mean[k]) * plane.normal[k];
  return d;
}

// count points (at least one), point(i) giving the i-th.
template <typename PointAt>
PlaneFit FitPlane(size_t count, const PointAt& point) {
  const Point3 origin = point(0);
  double sum[3] = {0, 0, 0};
  double products[3][3] = {};
  for (size_t i = 0; i < count; ++i) {
    Point3 p = point(i);
    double q[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    for (int r = 0; r < 3; ++r) {
      sum[r] += q[r];
      for (int c = 0; c < 3; ++c) products[r][c] += q[r] * q[c];
    }
  }
  double n = double(count);
  double mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
  double scatter[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) scatter[r][c] = products[r][c] - n * mean[r] * mean[c];
  return PlaneFit{origin, {mean[0], mean[1], mean[2]}, LeastSquaresNormal(scatter)};
}

struct IgnoreDistance {
  void operator()(size_t, double) const {}
};

// count points, point(i) giving the i-th: their largest distance to their
// least-squares plane; each(i, distance) is told each point's, up to the
// first that is not a number. Fewer than three points: 0. A point that is
// not finite makes it NaN (never 0: such points are not flat). The points
// are visited twice rather than kept: once for the plane, once for the
// distances.
template <typename PointAt, typename Each = IgnoreDistance>
double MaxPlaneDistance(size_t count, const PointAt& point, const Each& each = Each()) {
  if (count < 3) return 0.0;
  const PlaneFit plane = FitPlane(count, point);
  double largest = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double d = std::fabs(SignedDistance(plane, point(i)));
    each(i, d);
    if (std::isnan(d)) return d;  // points that are no numbers have no distance, not 0
    if (d > largest) largest = d;
  }
  return largest;
}

}  // namespace runner
