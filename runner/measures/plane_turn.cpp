#include "runner/measures/plane_turn.h"

#include <algorithm>
#include <cmath>

#include "runner/measures/world_point.h"

namespace runner {

namespace {

constexpr double kEps = 1.0 / (1 << 24);  // float rounding, relative
constexpr double kPi = 3.14159265358979323846;

double Magnitude(const Point3& a) {
  return std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])});
}

}  // namespace

PlaneTurn PlaneTurnBound(const int32_t* region, size_t count, const std::vector<Polygon>& polygons,
                         const std::vector<Vector>& points, const Matrix& matrix) {
  const uint32_t limit = uint32_t(points.size());
  double sum[3] = {0, 0, 0};
  double error = 0;
  size_t used = 0, degenerate = 0;
  const ToWorld world(matrix);
  for (size_t k = 0; k < count; ++k) {
    const Polygon& p = polygons[size_t(region[k])];
    if (uint32_t(p.a) >= limit || uint32_t(p.b) >= limit || uint32_t(p.c) >= limit ||
        uint32_t(p.d) >= limit)
      continue;  // the command leaves such a polygon out too
    ++used;
    const Point3 a = world(points[size_t(p.a)]);
    const Point3 b = world(points[size_t(p.b)]);
    const Point3 c = world(points[size_t(p.c)]);
    const Point3 d = world(points[size_t(p.d)]);
    // The command's diagonals: b->d and a->c (for a triangle b->c and a->c).
    const Point3 u = Minus(d, b), v = Minus(c, a);
    const double lu = Length(u), lv = Length(v);
    if (lu == 0 || lv == 0) {  // a zero diagonal: a zero normal, in float too
      ++degenerate;
      continue;
    }
    const double m = std::max({Magnitude(a), Magnitude(b), Magnitude(c), Magnitude(d)});
    const Point3 n = Cross(v, u);
    const double length = Length(n);  // lu lv times the sine between the diagonals
    // (8 eps m / lu + 8 eps m / lv + 8 eps) / sine, with sine = length / (lu lv).
    const double bound = 8 * kEps * (m * (lu + lv) + lu * lv);
    error += length > 0 ? std::min(2.0, bound / length) : 2.0;
    if (length > 0)
      for (int i = 0; i < 3; ++i) sum[i] += n[i] / length;
    else
      ++degenerate;
  }
  PlaneTurn turn;
  turn.polygons = used;
  turn.degenerate = degenerate;
  const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  turn.normalAgreement = used > degenerate ? length / double(used - degenerate) : 0;
  turn.boundDegrees = error >= length ? 90.0 : std::asin(error / length) * 180.0 / kPi;
  return turn;
}

}  // namespace runner
