/*
 * Measures how far a face is from flat. Its distinct corners are looked up in the mesh, mapped to
 * world space by world and passed to MaxPlaneDistance. A face held in one polygon is handled in a
 * fixed array of four corners and, when it is a quad, also gets the distance between its
 * diagonals. A split face gathers the corners of all its pieces into a sorted, deduplicated vector
 * and gets only the plane distance.
 */
#include "runner/check/face_flatness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/measures/plane_distance.h"

namespace runner {

namespace {

// The largest distance of distinct points (ascending indices) to their
// plane; three or fewer lie in one.
double CornerDistance(const int32_t* corners, size_t count, const Mesh& mesh, const ToWorld& world) {
  if (count < 4) return 0.0;
  return MaxPlaneDistance(count, [&](size_t i) { return world(mesh.points[size_t(corners[i])]); });
}

}  // namespace

double DiagonalDistance(const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
  const Point3 u = Minus(c, a), v = Minus(d, b), w = Minus(b, a);
  // n is perpendicular to both diagonals, so projecting w, which joins a point of each line, onto
  // n gives the gap between the lines.
  const Point3 n = Cross(u, v);
  const double length = Length(n);
  // Parallel diagonals, or one of zero length, leave n zero; returning 0 avoids dividing by zero.
  if (length == 0) return 0.0;
  return std::fabs(w[0] * n[0] + w[1] * n[1] + w[2] * n[2]) / length;
}

FaceFlatness MeasureFace(const Mesh& mesh, int32_t face, const ToWorld& world) {
  FaceFlatness flatness;
  const int32_t first = mesh.FirstPolygon(face), end = mesh.PolygonEnd(face);
  if (end - first == 1) {
    const Polygon& p = mesh.polygons[size_t(first)];
    int32_t corners[4] = {p.a, p.b, p.c, p.d};
    // Sorting lets unique drop repeats: a triangle stored as {a, b, c, c} leaves three distinct
    // corners and measures 0.
    std::sort(corners, corners + 4);
    const size_t distinct = size_t(std::unique(corners, corners + 4) - corners);
    flatness.distance = CornerDistance(corners, distinct, mesh, world);
    flatness.quad = p.c != p.d;  // a triangle repeats its third corner
    if (flatness.quad)
      flatness.diagonalDistance = DiagonalDistance(world(mesh.points[size_t(p.a)]),
                                                   world(mesh.points[size_t(p.b)]),
                                                   world(mesh.points[size_t(p.c)]),
                                                   world(mesh.points[size_t(p.d)]));
    return flatness;
  }
  // A split face: every corner ends in one of its pieces.
  std::vector<int32_t> corners;
  corners.reserve(size_t(end - first) * 3);
  for (int32_t k = first; k < end; ++k) {
    const Polygon& p = mesh.polygons[size_t(k)];
    corners.insert(corners.end(), {p.a, p.b, p.c, p.d});
  }
  // Pieces share corners, so duplicates are removed to count each point once.
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  flatness.distance = CornerDistance(corners.data(), corners.size(), mesh, world);
  return flatness;
}

}  // namespace runner
