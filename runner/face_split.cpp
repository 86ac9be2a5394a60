#include "runner/face_split.h"

#include <cmath>

namespace runner {

namespace {

// Below this sine a corner's angle counts as degenerate: its triangle's
// normal would be decided by rounding, and the module weighs every
// polygon's unit normal alike.
constexpr double kDegenerateSine = 1e-9;

struct Point2 {
  double x, y;
};

double Cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// p inside the triangle abc (counter-clockwise) or on its boundary.
bool InTriangleOrOnIt(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

bool Same(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// The ring's corners on its own plane, counter-clockwise seen from its
// Newell normal: relative to the first corner, so the numbers stay small.
std::vector<Point2> OnPlane(const std::vector<int32_t>& ring, const std::vector<Vector>& points) {
  const size_t n = ring.size();
  const Vector& o = points[size_t(ring[0])];
  std::vector<double> x(n), y(n), z(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector& p = points[size_t(ring[i])];
    x[i] = double(p.x) - o.x, y[i] = double(p.y) - o.y, z[i] = double(p.z) - o.z;
  }
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    nx += (y[i] - y[j]) * (z[i] + z[j]);
    ny += (z[i] - z[j]) * (x[i] + x[j]);
    nz += (x[i] - x[j]) * (y[i] + y[j]);
  }
  double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0)) nx = 0, ny = 0, nz = 1, length = 1;  // collapsed: any plane will do
  nx /= length, ny /= length, nz /= length;
  // A unit vector in the plane (e1), and e2 = normal x e1, so that (e1, e2,
  // normal) is right-handed and the ring runs counter-clockwise.
  double ex, ey, ez;
  if (std::fabs(nx) <= std::fabs(ny) && std::fabs(nx) <= std::fabs(nz))
    ex = 0, ey = nz, ez = -ny;
  else if (std::fabs(ny) <= std::fabs(nz))
    ex = -nz, ey = 0, ez = nx;
  else
    ex = ny, ey = -nx, ez = 0;
  double e = std::sqrt(ex * ex + ey * ey + ez * ez);
  ex /= e, ey /= e, ez /= e;
  const double fx = ny * ez - nz * ey, fy = nz * ex - nx * ez, fz = nx * ey - ny * ex;
  std::vector<Point2> flat(n);
  for (size_t i = 0; i < n; ++i)
    flat[i] = Point2{x[i] * ex + y[i] * ey + z[i] * ez, x[i] * fx + y[i] * fy + z[i] * fz};
  return flat;
}

// The sine of the corner's angle, signed: positive when convex.
double CornerSine(const Point2& a, const Point2& b, const Point2& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
  const double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  return lengths > 0 ? (ux * vy - uy * vx) / lengths : 0.0;
}

void Emit(std::vector<Polygon>& out, const std::vector<int32_t>& ring) {
  if (ring.size() == 4) {
    out.push_back(Polygon{ring[0], ring[1], ring[2], ring[3]});
  } else {
    const int32_t a = ring[0], b = ring.size() > 1 ? ring[1] : a, c = ring.size() > 2 ? ring[2] : b;
    out.push_back(Polygon{a, b, c, c});
  }
}

}  // namespace

void SplitFace(const int32_t* corners, size_t count, const std::vector<Vector>& points,
               std::vector<Polygon>& out) {
  std::vector<int32_t> ring;
  ring.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (ring.empty() || ring.back() != corners[i]) ring.push_back(corners[i]);
  while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
  if (ring.size() <= 4) return Emit(out, ring);

  const size_t n = ring.size();
  const std::vector<Point2> flat = OnPlane(ring, points);
  std::vector<size_t> next(n), prev(n);
  for (size_t i = 0; i < n; ++i) next[i] = (i + 1) % n, prev[i] = (i + n - 1) % n;

  // An ear at v: convex, not degenerate, and holding no other corner that
  // is not at one of its own corners' positions.
  auto isEar = [&](size_t v) {
    const size_t a = prev[v], c = next[v];
    if (CornerSine(flat[a], flat[v], flat[c]) <= kDegenerateSine) return false;
    for (size_t k = next[c]; k != a; k = next[k]) {
      const Point2& p = flat[k];
      if (Same(p, flat[a]) || Same(p, flat[v]) || Same(p, flat[c])) continue;
      if (InTriangleOrOnIt(p, flat[a], flat[v], flat[c])) return false;
    }
    return true;
  };

  size_t left = n, v = 0;
  while (left > 3) {
    size_t tried = 0, ear = n;
    for (size_t k = v; tried < left; k = next[k], ++tried)
      if (isEar(k)) {
        ear = k;
        break;
      }
    if (ear == n) {
      // No proper ear: the most convex corner.
      double best = -2;
      size_t k = v;
      for (size_t i = 0; i < left; ++i, k = next[k]) {
        double s = CornerSine(flat[prev[k]], flat[k], flat[next[k]]);
        if (s > best) best = s, ear = k;
      }
    }
    const size_t a = prev[ear], c = next[ear];
    out.push_back(Polygon{ring[a], ring[ear], ring[c], ring[c]});
    next[a] = c;
    prev[c] = a;
    --left;
    v = c;
  }
  out.push_back(Polygon{ring[prev[v]], ring[v], ring[next[v]], ring[next[v]]});
}

}  // namespace runner
