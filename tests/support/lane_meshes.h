// The small meshes of the command's lane-group bit test, shaped after
// four-wide lane groups (see tests/command_lane_bits_test.cpp), with the walk
// order of their regions. The bit test and the raw mesh exporter of the
// cross-variant check both take them from here, so that every variant runs
// exactly the meshes whose bits the test records.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/host_types.h"
#include "tests/support/meshes.h"

namespace test_support {

// Translates, scales unequally, rotates and shears: no axis is unit length
// and no two are orthogonal, and no product comes out round.
inline const Matrix kSkewed = {{3.25f, -1.75f, 0.6f},
                        {1.3f, 0.4f, -0.35f},
                        {-0.55f, 0.9f, 0.2f},
                        {0.3f, -0.15f, 1.7f}};

inline const float kInfinity = std::numeric_limits<float>::infinity();

struct LaneMesh {
  std::vector<Vector> points;
  std::vector<Polygon> polygons;
  std::vector<std::vector<int32_t>> regions;  // each in walk order; the first is the seed
  Matrix matrix;
};

// A strip of cells along x, one polygon per letter of kinds; cell k has the
// points 2k, 2k + 1 (at x = k) and 2k + 2, 2k + 3 (at x = k + 1), heights
// without a pattern, all coordinates times scale. Neighbouring cells share
// two points, so a later polygon reads what an earlier one wrote.
//   Q  the quad (2k, 2k+2, 2k+3, 2k+1)
//   T  the triangle (2k, 2k+2, 2k+3), c == d
//   L  the quad with a = -1
//   N  the quad with b = INT_MIN
//   O  the quad with c = the point count
//   P  the quad with d = INT_MAX
//   B  the quad with b == d: diagonal b->d is zero
//   A  the quad with a == c: diagonal a->c is zero
//   D  the triangle (2k, 2k+2, 2k+2): every side from b is zero
//   S  one point four times
//   R  the corners of the previous polygon again
//   |  ends a region: the next letter seeds a new one
// Each region is walked in its letters' order.
inline LaneMesh Cells(const char* kinds, const Matrix& matrix = kIdentity, float scale = 1.0f) {
  LaneMesh mesh{{}, {}, {{}}, matrix};
  int32_t n = 0;
  for (const char* k = kinds; *k != '\0'; ++k) n += *k != '|';
  const int32_t pointCount = 2 * (n + 1);
  for (int32_t p = 0; p < pointCount; ++p) {
    const float height = 0.375f * float((p * 5 + 2) % 7) - 0.8125f + 0.0625f * float(p % 3);
    mesh.points.push_back({scale * float(p / 2), scale * height, scale * float(p % 2)});
  }
  for (const char* k = kinds; *k != '\0'; ++k) {
    if (*k == '|') {
      mesh.regions.emplace_back();
      continue;
    }
    const int32_t c = int32_t(mesh.polygons.size());
    const int32_t a = 2 * c, b = 2 * c + 2, cc = 2 * c + 3, d = 2 * c + 1;
    Polygon polygon = {a, b, cc, d};
    switch (*k) {
      case 'Q': break;
      case 'T': polygon.d = cc; break;
      case 'L': polygon.a = -1; break;
      case 'N': polygon.b = INT_MIN; break;
      case 'O': polygon.c = pointCount; break;
      case 'P': polygon.d = INT_MAX; break;
      case 'B': polygon.d = b; break;
      case 'A': polygon.c = a; break;
      case 'D': polygon = {a, b, b, b}; break;
      case 'S': polygon = {a, a, a, a}; break;
      case 'R': polygon = mesh.polygons.back(); break;
      default: throw std::invalid_argument(std::string("unknown cell kind ") + *k);
    }
    mesh.polygons.push_back(polygon);
    mesh.regions.back().push_back(c);
  }
  return mesh;
}

// The mesh with some of its points replaced.
inline LaneMesh Moved(LaneMesh mesh, const std::vector<std::pair<int32_t, Vector>>& moved) {
  for (const auto& [index, point] : moved) mesh.points[size_t(index)] = point;
  return mesh;
}

// The mesh with its polygons gathered into other regions.
inline LaneMesh Regrouped(LaneMesh mesh, std::vector<std::vector<int32_t>> regions) {
  mesh.regions = std::move(regions);
  return mesh;
}

// How the host is set up to walk a lane mesh's regions in their listed
// order: only each region's seed is selected, and the neighbour table is
// forced into one chain per region (first entry: the next polygon of the
// region, or -1 after its last).
struct LaneWalk {
  std::vector<std::pair<int32_t, int32_t>> segments;
  std::vector<std::pair<int32_t, std::array<int32_t, 4>>> adjacency;
};

inline LaneWalk WalkOf(const LaneMesh& mesh) {
  LaneWalk walk;
  for (const std::vector<int32_t>& region : mesh.regions) {
    walk.segments.push_back({region.front(), region.front()});
    for (size_t i = 0; i < region.size(); ++i)
      walk.adjacency.push_back(
          {region[i], {i + 1 < region.size() ? region[i + 1] : -1, -1, -1, -1}});
  }
  return walk;
}

struct NamedLaneMesh {
  const char* what;
  LaneMesh mesh;
};

// Every lane mesh, in the order of the bit test's recorded results.
inline std::vector<NamedLaneMesh> LaneMeshes() {
  return {
      {"1 quad", Cells("Q")},
      {"2 quads, skewed", Cells("QQ", kSkewed)},
      {"3 quads", Cells("QQQ")},
      {"4 quads, skewed", Cells("QQQQ", kSkewed)},
      {"5 quads", Cells("QQQQQ")},
      {"6 quads, skewed", Cells("QQQQQQ", kSkewed)},
      {"7 quads", Cells("QQQQQQQ")},
      {"8 quads, skewed", Cells("QQQQQQQQ", kSkewed)},
      {"9 quads", Cells("QQQQQQQQQ")},
      {"9 quads, skewed", Cells("QQQQQQQQQ", kSkewed)},
      {"triangles in lanes 0, 3, 1, 2, skewed", Cells("TQQTQTTQ", kSkewed)},
      {"triangles in lanes 1, 0, 2", Cells("QTQQTQT")},
      {"triangles only, skewed", Cells("TTTTT", kSkewed)},
      {"corner outside in lane 0", Cells("LQQQQQ")},
      {"corner outside in lane 1, skewed", Cells("QNQQQQ", kSkewed)},
      {"corner outside in lane 2", Cells("QQOQQQ")},
      {"corner outside in lane 3, skewed", Cells("QQQPQQ", kSkewed)},
      {"corners outside in lanes 0 and 2 of the second group, skewed",
       Cells("QQQQLQNQQ", kSkewed)},
      {"a first group wholly outside", Cells("LNOPQ")},
      {"every polygon outside", Cells("LNOP")},
      {"zero diagonals among quads, skewed", Cells("QBQAQ", kSkewed)},
      {"zero sides and a single point", Cells("DQSQQ")},
      {"every normal zero, skewed", Cells("BASD", kSkewed)},
      {"coincident corners", Moved(Cells("QQQQQ"), {{4, {1.5f, 0.25f, 0.5f}},
                                                    {5, {1.5f, 0.25f, 0.5f}},
                                                    {6, {1.5f, 0.25f, 0.5f}},
                                                    {7, {1.5f, 0.25f, 0.5f}}})},
      {"signed zeros in a flat strip",
       Moved(Cells("QQT", kIdentity, 0.0f), {{0, {-0.0f, -0.0f, -0.0f}},
                                             {1, {0.0f, -0.0f, 1.0f}},
                                             {2, {1.0f, -0.0f, -0.0f}},
                                             {3, {1.0f, 0.0f, 1.0f}},
                                             {4, {2.0f, -0.0f, 0.0f}},
                                             {5, {2.0f, -0.0f, 1.0f}},
                                             {6, {3.0f, 0.0f, -0.0f}},
                                             {7, {3.0f, -0.0f, 1.0f}}})},
      {"signed zeros, skewed",
       Moved(Cells("QQQ", kSkewed),
             {{0, {-0.0f, -0.0f, -0.0f}}, {3, {1.0f, -0.0f, 1.0f}}, {5, {-0.0f, 0.0f, -0.0f}}})},
      {"subnormal coordinates", Cells("QQQQQ", kIdentity, 1e-40f)},
      {"subnormal squares, skewed", Cells("QQTQQ", kSkewed, 3e-20f)},
      {"a subnormal corner among normal ones",
       Moved(Cells("QQQQ"), {{3, {1e-40f, -1e-40f, 1.0f}}})},
      {"huge coordinates", Cells("QQQQQ", kIdentity, 1e30f)},
      {"squares beyond the float range, skewed", Cells("QTQQQ", kSkewed, 1.5e19f)},
      {"one huge corner", Moved(Cells("QQQQQ"), {{6, {3.0f, 1e30f, 0.0f}}})},
      {"an infinite corner", Moved(Cells("QQQ"), {{2, {kInfinity, 0.0f, 0.0f}}})},
      {"infinity in the second region only, skewed",
       Moved(Cells("QQQ|QQQQQ", kSkewed), {{13, {6.0f, -kInfinity, 1.0f}}})},
      {"three regions sharing points, skewed", Cells("QQQ|QQQQQ|T", kSkewed)},
      {"two interleaved regions", Regrouped(Cells("QQTQQQQTQ"), {{0, 2, 4, 6, 8}, {1, 3, 5, 7}})},
      {"a walk against index order, skewed",
       Regrouped(Cells("QQQQQTQQQ", kSkewed), {{8, 7, 6, 5, 4, 3, 2, 1, 0}})},
      {"polygons repeated in one region", Cells("QRQQRRQ")},
      {"polygons repeated across lanes, skewed", Cells("QQQRQRRRQ", kSkewed)},
  };
}

}  // namespace test_support
