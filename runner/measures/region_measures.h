// The regions the command flattens, derived by the runner itself for the
// report: the connected pieces of the selection under the host's neighbour
// table, in the order the command processes them (by their first polygon).
// They are found and measured in sweeps over the polygons and points in
// index order: the walk order the command itself follows jumps across the
// arrays, and on a large mesh every jump is a cache miss.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runner/mesh/mesh.h"
#include "runner/mesh/selection.h"

namespace runner {

// Every selected polygon's region, numbered in the command's order: a
// region's number is the rank of its smallest polygon (the first the
// command meets in the ascending segments).
struct RegionLabels {
  std::vector<int32_t> of;     // per polygon: its region, or -1 (not selected)
  std::vector<int32_t> seeds;  // per region: its smallest polygon
  size_t Count() const { return seeds.size(); }
};

// count polygons; links(p) gives polygon p's four neighbour entries (-1:
// none), or null for none at all.
template <typename Links>
RegionLabels LabelRegions(int32_t count, const std::vector<Segment>& segments, const Links& links);

// entries: per polygon its four neighbours (-1: none), as the host's
// neighbour table holds them.
inline RegionLabels LabelRegions(const std::vector<std::array<int32_t, 4>>& entries,
                                 const std::vector<Segment>& segments) {
  return LabelRegions(int32_t(entries.size()), segments,
                      [&](int32_t p) { return entries[size_t(p)].data(); });
}

// A region's plane is reported as poorly determined when rounding alone can
// turn it by more than this many degrees (see PlaneTurnBound).
constexpr double kPoorPlaneDegrees = 1.0;

// A region's polygons' normals are reported as cancelling by their shape
// (measured on the test meshes, the real files and generated meshes: noisy
// grids, boxes, folds, cones, tubes, spheres, pleats and bow-tie faces):
// - when the length of the sum of their unit normals is below
//   kCancellingAgreement of their number (normal agreement). Regions that
//   face one way stay above it even when rough or curved (a grid with points
//   off by three times its spacing: 0.29, a cone of 10 degrees: 0.17, an
//   open box: 0.2, nine tenths of a tube: 0.11); closed surfaces and a sheet
//   folded back onto itself fall below it, and their plane is what is left
//   of the sum.
// - or when the command moved a point more than kMissedPlaneRatio times as
//   far as the region's points lie from their least-squares plane (and more
//   than rounding, kRoundingMove times the largest world coordinate). Where
//   the normals face one way that ratio stayed at or below 3.8 (a cone of 10
//   degrees; below 2.2 otherwise); where some face the other way or stand on
//   edge by their shape (bow-tie faces and quads, pleats) it was 29 to 270,
//   with normal agreements from 0.005 to 1. That ratio is measured only on
//   a region that received its points as the file has them: one that
//   received a corner an earlier region had moved flattened another shape
//   than the file's, and its moves add to that region's (in a checkerboard
//   of noisy tiles touching at corners, 48 of 761 one-quad regions were
//   warned, at normal agreement 1).
constexpr double kCancellingAgreement = 0.1;
constexpr double kMissedPlaneRatio = 10.0;
constexpr double kRoundingMove = 1e-5;

struct RegionRecord {
  int32_t seed = 0;        // the file's face the region starts from
  int64_t faces = 0;       // the file's faces with a piece in the region, each once
  int64_t points = 0;      // distinct points of its faces
  int64_t pointsMoved = 0; // ... whose position changed in any bit
  // Points that a later region flattened again (shared with it across a
  // corner only: regions sharing a side are one region). The distance after
  // is measured on the other points, which keep the positions this region
  // gave them.
  int64_t pointsMovedLater = 0;
  double distanceBefore = 0;  // largest distance to the least-squares plane, world space
  double distanceAfter = 0;
  // |sum of the polygons' unit normals| / polygons, over the polygons the
  // host received: 1 when all agree, near 0 when they cancel (a closed box).
  double normalAgreement = 0;
  // How far the rounding of the module's float arithmetic can turn the
  // plane, in degrees (90: the plane can be anything).
  double planeTurnBoundDegrees = 0;
  bool poorlyDeterminedPlane = false;  // planeTurnBoundDegrees > kPoorPlaneDegrees
  // Every polygon of the region is degenerate: its corners are one point
  // or lie on one line, so it has no normal, and the region no plane.
  bool noPlane = false;
  // The largest distance a point this region left where it is moved, in
  // world space.
  double distanceMoved = 0;
  bool normalsCancelByShape = false;  // see kCancellingAgreement
  // Some polygon's diagonal has a squared length beyond float's range in
  // the command's arithmetic (see float_range.h).
  bool squaredDiagonalOverflow = false;
  bool squaredDiagonalUnderflow = false;
};

// A file's face whose pieces fall into more than one region (they share no
// side): each region flattens its part into its own plane.
struct FaceInRegions {
  int32_t face = 0;
  std::vector<int32_t> regions;  // ascending, 0-based
};

struct RunMeasures {
  std::vector<RegionRecord> regions;
  int64_t pointsMoved = 0;     // distinct points of the mesh whose position changed
  int64_t facesFlattened = 0;  // distinct faces in any region: each counts once
  std::vector<FaceInRegions> facesInSeveralRegions;  // ascending by face
  // Per point, its distance to its region's least-squares plane before
  // flattening (the largest, for a point of several regions; 0 outside
  // every region and in regions of fewer than three points): the page's
  // heat map.
  std::vector<float> pointDistanceBefore;
};

// Per region: counts, flatness before and after and how well its plane is
// determined, in world coordinates (points moved by matrix, in double
// precision); and each point's distance to its region's plane.
RunMeasures MeasureRegions(const RegionLabels& regions, const Mesh& mesh,
                           const std::vector<Vector>& after, const Matrix& matrix);

namespace detail {
// Union-find with the smallest polygon as every set's root.
inline int32_t Root(std::vector<int32_t>& parent, int32_t p) {
  while (parent[size_t(p)] != p) {
    parent[size_t(p)] = parent[size_t(parent[size_t(p)])];  // path halving
    p = parent[size_t(p)];
  }
  return p;
}
}  // namespace detail

template <typename Links>
RegionLabels LabelRegions(int32_t count, const std::vector<Segment>& segments, const Links& links) {
  RegionLabels labels;
  labels.of.assign(size_t(count), -1);
  std::vector<int32_t> parent(size_t(count), -1);  // -1: not selected
  for (const Segment& s : segments)
    for (int64_t p = s.first < 0 ? 0 : s.first; p <= s.second && p < count; ++p)
      parent[size_t(p)] = int32_t(p);
  // The host's links are symmetric in effect (a side's polygons form a
  // ring, each naming the next in ascending order and the last the first),
  // so the command's walk reaches exactly a connected set, and the links to
  // higher polygons alone join it.
  for (int32_t p = 0; p < count; ++p) {
    if (parent[size_t(p)] < 0) continue;
    const int32_t* neighbours = links(p);
    if (neighbours == nullptr) continue;
    for (int j = 0; j < 4; ++j) {
      const int32_t q = neighbours[j];
      if (q <= p || q >= count || parent[size_t(q)] < 0) continue;
      const int32_t a = detail::Root(parent, p), b = detail::Root(parent, q);
      if (a != b) parent[size_t(a < b ? b : a)] = a < b ? a : b;
    }
  }
  // Roots are the smallest members, met first in ascending order.
  for (int32_t p = 0; p < count; ++p) {
    if (parent[size_t(p)] < 0) continue;
    const int32_t root = detail::Root(parent, p);  // never above p
    if (root == p) {
      labels.of[size_t(p)] = int32_t(labels.seeds.size());
      labels.seeds.push_back(p);
    } else {
      labels.of[size_t(p)] = labels.of[size_t(root)];  // root < p: labelled already
    }
  }
  return labels;
}

}  // namespace runner
