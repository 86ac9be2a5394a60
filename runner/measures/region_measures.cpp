#include "runner/measures/region_measures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runner/measures/float_range.h"
#include "runner/measures/plane_distance.h"
#include "runner/measures/plane_turn.h"
#include "runner/base/same_bits.h"

namespace runner {

namespace {

// Items grouped by region, ascending within each: region r's are
// items[starts[r], starts[r + 1]).
struct Grouped {
  std::vector<int32_t> items;
  std::vector<size_t> starts;
};

// A counting sort of (item, region) pairs given in ascending item order:
// forEach(take) calls take(item, region) for each of the pairs.
template <typename ForEachPair>
Grouped GroupByRegion(size_t regions, const ForEachPair& forEach) {
  Grouped grouped;
  grouped.starts.assign(regions + 1, 0);
  forEach([&](int32_t, int32_t r) { ++grouped.starts[size_t(r) + 1]; });
  for (size_t r = 0; r < regions; ++r) grouped.starts[r + 1] += grouped.starts[r];
  grouped.items.resize(grouped.starts.back());
  std::vector<size_t> next(grouped.starts.begin(), grouped.starts.end() - 1);
  forEach([&](int32_t item, int32_t r) { grouped.items[next[size_t(r)]++] = item; });
  return grouped;
}

// Points whose position changed in any bit.
int64_t PointsMoved(const std::vector<Vector>& before, const std::vector<Vector>& after) {
  int64_t moved = 0;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (!SameBits(before[i], after[i])) ++moved;
  return moved;
}

// Each point's region; a point in several (they share a corner, never a
// side) is kept as (point, region) pairs instead.
struct PointRegions {
  static constexpr int32_t kNone = -1, kShared = -2;
  std::vector<int32_t> of;  // per point: its region, kNone or kShared
  std::vector<std::pair<int32_t, int32_t>> shared;  // ascending, each pair once

  // A shared point keeps the position its last region gave it: the last
  // region of the point of pair k.
  int32_t LastRegionOf(size_t k) const {
    size_t end = k;
    while (end + 1 < shared.size() && shared[end + 1].first == shared[k].first) ++end;
    return shared[end].second;
  }
};

PointRegions PointMembership(const std::vector<int32_t>& label, const Mesh& mesh) {
  const std::vector<Vector>& points = mesh.points;
  PointRegions regions;
  regions.of.assign(points.size(), PointRegions::kNone);
  std::vector<std::pair<int32_t, int32_t>>& shared = regions.shared;
  for (size_t p = 0; p < label.size(); ++p) {
    const int32_t r = label[p];
    if (r < 0) continue;
    const Polygon& polygon = mesh.polygons[p];
    for (int32_t corner : {polygon.a, polygon.b, polygon.c, polygon.d}) {
      if (corner < 0 || size_t(corner) >= points.size()) continue;
      int32_t& in = regions.of[size_t(corner)];
      if (in == PointRegions::kNone || in == r) {
        in = r;
      } else if (in == PointRegions::kShared) {
        shared.emplace_back(corner, r);
      } else {
        shared.emplace_back(corner, in);
        shared.emplace_back(corner, r);
        in = PointRegions::kShared;
      }
    }
  }
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
  return regions;
}

// Regions that may have received a corner an earlier region moved: a
// shared point that is not where the file has it, in each of its regions
// but the first.
std::vector<uint8_t> ReceivedMoved(const PointRegions& points, size_t regionCount,
                                   const std::vector<Vector>& before,
                                   const std::vector<Vector>& after) {
  const std::vector<std::pair<int32_t, int32_t>>& shared = points.shared;
  std::vector<uint8_t> receivedMoved(regionCount, 0);
  for (size_t k = 0; k < shared.size(); ++k) {
    const size_t point = size_t(shared[k].first);
    const bool later = k > 0 && shared[k - 1].first == shared[k].first;
    if (later && !SameBits(before[point], after[point])) receivedMoved[size_t(shared[k].second)] = 1;
  }
  return receivedMoved;
}

// What each region holds: its selected polygons, its member points, and
// among them those no later region moved again ("own").
struct RegionContents {
  Grouped polygons, members;
  Grouped own;  // empty without shared points: then every member is its region's own
  bool anyShared = false;
  const Grouped& Own() const { return anyShared ? own : members; }
};

RegionContents GroupContents(const std::vector<int32_t>& label, const PointRegions& points,
                             size_t regionCount) {
  RegionContents contents;
  contents.polygons = GroupByRegion(regionCount, [&](auto&& take) {
    for (size_t p = 0; p < label.size(); ++p)
      if (label[p] >= 0) take(int32_t(p), label[p]);
  });
  const auto forEachMember = [&](bool ownOnly) {
    return [&, ownOnly](auto&& take) {
      const std::vector<std::pair<int32_t, int32_t>>& shared = points.shared;
      size_t k = 0;
      for (size_t i = 0; i < points.of.size(); ++i) {
        if (points.of[i] >= 0) {
          take(int32_t(i), points.of[i]);
        } else if (points.of[i] == PointRegions::kShared) {
          const int32_t last = points.LastRegionOf(k);
          for (; k < shared.size() && shared[k].first == int32_t(i); ++k)
            if (!ownOnly || shared[k].second == last) take(shared[k].first, shared[k].second);
        }
      }
    };
  };
  contents.members = GroupByRegion(regionCount, forEachMember(false));
  contents.anyShared = !points.shared.empty();
  if (contents.anyShared) contents.own = GroupByRegion(regionCount, forEachMember(true));
  return contents;
}

// Each polygon's face, to count faces (a split face's pieces are
// consecutive polygons), or none for a mesh whose faces are its polygons;
// and into measures the faces flattened and those whose pieces fall into
// several regions, each counted once in the run.
std::vector<int32_t> CountFaces(const std::vector<int32_t>& label, const Mesh& mesh,
                                size_t selectedPolygons, RunMeasures& measures) {
  std::vector<int32_t> faceOf;
  if (mesh.faceStarts.empty()) {
    measures.facesFlattened = int64_t(selectedPolygons);
    return faceOf;
  }
  faceOf.resize(mesh.polygons.size());
  std::vector<int32_t> faceRegions;
  for (size_t f = 0; f + 1 < mesh.faceStarts.size(); ++f) {
    faceRegions.clear();
    for (int32_t p = mesh.faceStarts[f]; p < mesh.faceStarts[f + 1]; ++p) {
      faceOf[size_t(p)] = int32_t(f);
      if (label[size_t(p)] >= 0) faceRegions.push_back(label[size_t(p)]);
    }
    if (faceRegions.empty()) continue;
    ++measures.facesFlattened;
    std::sort(faceRegions.begin(), faceRegions.end());
    faceRegions.erase(std::unique(faceRegions.begin(), faceRegions.end()), faceRegions.end());
    if (faceRegions.size() > 1)
      measures.facesInSeveralRegions.push_back(FaceInRegions{int32_t(f), faceRegions});
  }
  return faceOf;
}

// What every region's record is measured from.
struct RegionInputs {
  const RegionLabels& regions;
  const Mesh& mesh;
  const std::vector<Vector>& after;
  const Matrix& matrix;
  const ToWorld& world;  // matrix's, in double precision
  const RegionContents& contents;
  const std::vector<int32_t>& faceOf;  // empty: each polygon is a face
  const std::vector<uint8_t>& receivedMoved;
};

// Region r's record; raises its points' distances to the plane before in
// pointDistanceBefore to the region's.
RegionRecord MeasureRegion(size_t r, const RegionInputs& in, std::vector<float>& pointDistanceBefore) {
  const std::vector<Vector>& before = in.mesh.points;
  const std::vector<Vector>& after = in.after;
  const Grouped& polygons = in.contents.polygons;
  const Grouped& members = in.contents.members;
  const Grouped& ownOrAll = in.contents.Own();
  const ToWorld& world = in.world;
  RegionRecord report;
  report.seed = in.mesh.FaceOf(in.regions.seeds[r]);
  const int32_t* polygonList = polygons.items.data() + polygons.starts[r];
  const size_t polygonCount = polygons.starts[r + 1] - polygons.starts[r];
  if (in.faceOf.empty()) {
    report.faces = int64_t(polygonCount);
  } else {
    // Ascending polygons: a face's pieces in the region are listed together.
    for (size_t k = 0; k < polygonCount; ++k)
      if (k == 0 || in.faceOf[size_t(polygonList[k])] != in.faceOf[size_t(polygonList[k - 1])])
        ++report.faces;
  }
  const int32_t* memberList = members.items.data() + members.starts[r];
  const size_t memberCount = members.starts[r + 1] - members.starts[r];
  const int32_t* ownList = ownOrAll.items.data() + ownOrAll.starts[r];
  const size_t ownCount = ownOrAll.starts[r + 1] - ownOrAll.starts[r];
  for (size_t i = 0; i < memberCount; ++i)
    if (!SameBits(before[size_t(memberList[i])], after[size_t(memberList[i])])) ++report.pointsMoved;
  report.points = int64_t(memberCount);
  report.pointsMovedLater = int64_t(memberCount - ownCount);
  report.distanceBefore = MaxPlaneDistance(
      memberCount, [&](size_t i) { return world(before[size_t(memberList[i])]); },
      [&](size_t i, double d) {
        float& shown = pointDistanceBefore[size_t(memberList[i])];
        shown = std::max(shown, float(d));
      });
  report.distanceAfter =
      MaxPlaneDistance(ownCount, [&](size_t i) { return world(after[size_t(ownList[i])]); });
  const PlaneTurn turn = PlaneTurnBound(polygonList, polygonCount, in.mesh.polygons, before, in.matrix);
  report.normalAgreement = turn.normalAgreement;
  report.planeTurnBoundDegrees = turn.boundDegrees;
  report.poorlyDeterminedPlane = turn.boundDegrees > kPoorPlaneDegrees;
  report.noPlane = turn.NoPlane();
  // How far the command moved the points it left where they are, against
  // how far they lie from their own plane.
  double largest = 0;
  for (size_t i = 0; i < ownCount; ++i) {
    const Point3 b = world(before[size_t(ownList[i])]), a = world(after[size_t(ownList[i])]);
    const double moved = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
    if (moved > report.distanceMoved) report.distanceMoved = moved;
    for (double x : b) largest = std::max(largest, std::fabs(x));
  }
  report.normalsCancelByShape =
      (turn.normalAgreement < kCancellingAgreement && !report.noPlane) ||
      (!in.receivedMoved[r] && report.distanceMoved > kMissedPlaneRatio * report.distanceBefore &&
       report.distanceMoved > kRoundingMove * largest);
  const DiagonalRange range =
      SquaredDiagonalRange(polygonList, polygonCount, in.mesh.polygons, before, in.matrix);
  report.squaredDiagonalOverflow = range.overflow;
  report.squaredDiagonalUnderflow = range.underflow;
  return report;
}

}  // namespace

RunMeasures MeasureRegions(const RegionLabels& regions, const Mesh& mesh,
                           const std::vector<Vector>& after, const Matrix& matrix) {
  const std::vector<Vector>& before = mesh.points;
  const size_t regionCount = regions.Count();
  RunMeasures measures;
  measures.pointsMoved = PointsMoved(before, after);
  const PointRegions points = PointMembership(regions.of, mesh);
  const std::vector<uint8_t> receivedMoved = ReceivedMoved(points, regionCount, before, after);
  const RegionContents contents = GroupContents(regions.of, points, regionCount);
  const std::vector<int32_t> faceOf =
      CountFaces(regions.of, mesh, contents.polygons.items.size(), measures);

  const ToWorld world(matrix);
  const RegionInputs inputs{regions, mesh, after, matrix, world, contents, faceOf, receivedMoved};
  measures.pointDistanceBefore.assign(before.size(), 0.0f);
  measures.regions.reserve(regionCount);
  for (size_t r = 0; r < regionCount; ++r)
    measures.regions.push_back(MeasureRegion(r, inputs, measures.pointDistanceBefore));
  return measures;
}

}  // namespace runner
