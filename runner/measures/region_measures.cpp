#include "runner/measures/region_measures.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

RunMeasures MeasureRegions(const RegionLabels& regions, const Mesh& mesh,
                           const std::vector<Vector>& after, const Matrix& matrix) {
  const std::vector<Vector>& before = mesh.points;
  const std::vector<int32_t>& label = regions.of;
  const size_t regionCount = regions.Count();
  RunMeasures measures;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (!SameBits(before[i], after[i])) ++measures.pointsMoved;

  // Each point's region; a point in several (they share a corner, never a
  // side) is kept as (point, region) pairs instead.
  constexpr int32_t kNone = -1, kShared = -2;
  std::vector<int32_t> pointRegion(before.size(), kNone);
  std::vector<std::pair<int32_t, int32_t>> shared;
  for (size_t p = 0; p < label.size(); ++p) {
    const int32_t r = label[p];
    if (r < 0) continue;
    const Polygon& polygon = mesh.polygons[p];
    for (int32_t corner : {polygon.a, polygon.b, polygon.c, polygon.d}) {
      if (corner < 0 || size_t(corner) >= before.size()) continue;
      int32_t& in = pointRegion[size_t(corner)];
      if (in == kNone || in == r) {
        in = r;
      } else if (in == kShared) {
        shared.emplace_back(corner, r);
      } else {
        shared.emplace_back(corner, in);
        shared.emplace_back(corner, r);
        in = kShared;
      }
    }
  }
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
  // A shared point keeps the position its last region gave it.
  auto lastRegionOf = [&](size_t k) {
    size_t end = k;
    while (end + 1 < shared.size() && shared[end + 1].first == shared[k].first) ++end;
    return shared[end].second;
  };

  // Regions that may have received a corner an earlier region moved: a
  // shared point that is not where the file has it, in each of its regions
  // but the first.
  std::vector<uint8_t> receivedMoved(regionCount, 0);
  for (size_t k = 0; k < shared.size(); ++k) {
    const size_t point = size_t(shared[k].first);
    const bool later = k > 0 && shared[k - 1].first == shared[k].first;
    if (later && !SameBits(before[point], after[point])) receivedMoved[size_t(shared[k].second)] = 1;
  }

  // The selected polygons of each region.
  const Grouped polygons = GroupByRegion(regionCount, [&](auto&& take) {
    for (size_t p = 0; p < label.size(); ++p)
      if (label[p] >= 0) take(int32_t(p), label[p]);
  });
  // Members, and among them those no later region moved again ("own").
  const auto forEachMember = [&](bool ownOnly) {
    return [&, ownOnly](auto&& take) {
      size_t k = 0;
      for (size_t i = 0; i < pointRegion.size(); ++i) {
        if (pointRegion[i] >= 0) {
          take(int32_t(i), pointRegion[i]);
        } else if (pointRegion[i] == kShared) {
          const int32_t last = lastRegionOf(k);
          for (; k < shared.size() && shared[k].first == int32_t(i); ++k)
            if (!ownOnly || shared[k].second == last) take(shared[k].first, shared[k].second);
        }
      }
    };
  };
  const Grouped members = GroupByRegion(regionCount, forEachMember(false));
  // Without shared points every member is its region's own.
  const Grouped own = shared.empty() ? Grouped{} : GroupByRegion(regionCount, forEachMember(true));
  const Grouped& ownOrAll = shared.empty() ? members : own;

  // Each polygon's face, to count faces (a split face's pieces are
  // consecutive polygons); and the faces whose pieces fall into several
  // regions, each counted once in the run.
  std::vector<int32_t> faceOf;
  if (mesh.faceStarts.empty()) {
    measures.facesFlattened = int64_t(polygons.items.size());
  } else {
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
  }

  const ToWorld world(matrix);
  measures.pointDistanceBefore.assign(before.size(), 0.0f);
  measures.regions.reserve(regionCount);
  for (size_t r = 0; r < regionCount; ++r) {
    RegionRecord report;
    report.seed = mesh.FaceOf(regions.seeds[r]);
    const int32_t* polygonList = polygons.items.data() + polygons.starts[r];
    const size_t polygonCount = polygons.starts[r + 1] - polygons.starts[r];
    if (faceOf.empty()) {
      report.faces = int64_t(polygonCount);
    } else {
      // Ascending polygons: a face's pieces in the region are listed together.
      for (size_t k = 0; k < polygonCount; ++k)
        if (k == 0 || faceOf[size_t(polygonList[k])] != faceOf[size_t(polygonList[k - 1])])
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
          float& shown = measures.pointDistanceBefore[size_t(memberList[i])];
          shown = std::max(shown, float(d));
        });
    report.distanceAfter =
        MaxPlaneDistance(ownCount, [&](size_t i) { return world(after[size_t(ownList[i])]); });
    const PlaneTurn turn = PlaneTurnBound(polygonList, polygonCount, mesh.polygons, before, matrix);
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
        (!receivedMoved[r] && report.distanceMoved > kMissedPlaneRatio * report.distanceBefore &&
         report.distanceMoved > kRoundingMove * largest);
    const DiagonalRange range =
        SquaredDiagonalRange(polygonList, polygonCount, mesh.polygons, before, matrix);
    report.squaredDiagonalOverflow = range.overflow;
    report.squaredDiagonalUnderflow = range.underflow;
    measures.regions.push_back(report);
  }
  return measures;
}

}  // namespace runner
