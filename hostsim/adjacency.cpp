// The adjacency service: a neighbour table linking the selected polygons across their
// shared sides, built in time linear in polygons and points. One pass over
// the selected polygons threads every side onto a list per lower point; one
// pass over the points then groups each point's few sides by their higher
// point. The contract is written down in hostsim.h.
#include <algorithm>
#include <cstring>

#include "hostsim/cells.h"
#include "hostsim/large_blocks.h"
#include "hostsim/state.h"

namespace hostsim {
namespace detail {
namespace {

// Largest polygon count the host serves: side ids are 4 * polygon + side in
// 32 bits.
constexpr int64_t kMaxPolygons = int64_t(1) << 29;

// The end of a point's list of sides.
constexpr uint32_t kNoSide = 0xFFFFFFFFu;

// Side j of a polygon, from corner j to corner j + 1; a triangle (c == d)
// closes with c-a and has no fourth side.
struct Side {
  int32_t from, to;
};
inline Side SideOf(const Polygon& p, uint32_t j) {
  const bool triangle = p.c == p.d;
  switch (j) {
    case 0: return {p.a, p.b};
    case 1: return {p.b, p.c};
    case 2: return {p.c, triangle ? p.a : p.d};
    default: return {p.d, p.a};
  }
}

// The polygons of the host's own arrays can be fewer than a hostile reported
// count: only those are read.
int32_t ReadablePolygons(const Polygon* polygons, int32_t count) {
  for (const auto& object : S().objects)
    if (object->polygons.data.get() == polygons)
      return int32_t(std::min<size_t>(size_t(count), object->polygons.size));
  return count;
}

// One side of a point's list: its id (4 * polygon + side) and its higher
// point.
using BucketEntry = State::SideEntry;

// Links the polygons of one shared side. run holds the sides on one point
// pair in ascending id (so polygon) order; the distinct polygons form a
// ring, each naming the next, the last naming the first. A polygon with the
// side twice is one member of the ring (its sides are adjacent in run).
void LinkRing(const BucketEntry* run, size_t n, AdjacencyRecord* records) {
  const uint32_t firstPolygon = run[0].side / 4;
  if (run[n - 1].side / 4 == firstPolygon) return;  // one polygon alone
  for (size_t x = 0; x < n; ++x) {
    const uint32_t polygon = run[x].side / 4;
    size_t next = x + 1;
    while (next < n && run[next].side / 4 == polygon) ++next;
    const uint32_t across = next < n ? run[next].side / 4 : firstPolygon;
    records[polygon].adjacency.neighbours[run[x].side % 4] = int32_t(across);
  }
}

// Buckets up to this size are grouped by an insertion sort in place; an
// ordinary mesh point starts only a handful of sides.
constexpr size_t kSmallBucket = 16;

// Groups one low point's bucket (ascending side ids) by high point, keeping
// the id order within each group, and links every group.
void LinkBucket(BucketEntry* bucket, size_t n, AdjacencyRecord* records) {
  if (n < 2) return;
  if (n <= kSmallBucket) {
    // Stable: an entry moves only past entries with a higher high point.
    for (size_t i = 1; i < n; ++i) {
      const BucketEntry entry = bucket[i];
      size_t k = i;
      while (k > 0 && bucket[k - 1].high > entry.high) {
        bucket[k] = bucket[k - 1];
        --k;
      }
      bucket[k] = entry;
    }
  } else {
    // A point shared by many sides (a fan, a pole): n log n for this bucket.
    std::stable_sort(bucket, bucket + n,
                     [](const BucketEntry& l, const BucketEntry& r) { return l.high < r.high; });
  }
  size_t start = 0;
  while (start < n) {
    size_t end = start + 1;
    while (end < n && bucket[end].high == bucket[start].high) ++end;
    if (end - start > 1) LinkRing(bucket + start, end - start, records);
    start = end;
  }
}

// The selected polygons below readable as ascending, disjoint ranges
// [first, end): the segments clamped, sorted and merged, so that a hostile
// selection of many overlapping segments costs its own length, not the
// polygons'.
void SelectedRanges(const SimSelection* selection, int32_t readable,
                    std::vector<std::pair<int32_t, int32_t>>& ranges) {
  ranges.clear();
  if (selection == nullptr) {
    ranges.push_back({0, readable});
    return;
  }
  for (const auto& [first, last] : selection->segments) {
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(last, int64_t(readable) - 1);
    if (from <= to) ranges.push_back({int32_t(from), int32_t(to + 1)});
  }
  if (!std::is_sorted(ranges.begin(), ranges.end())) std::sort(ranges.begin(), ranges.end());
  size_t kept = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (kept > 0 && ranges[i].first <= ranges[kept - 1].second)
      ranges[kept - 1].second = std::max(ranges[kept - 1].second, ranges[i].second);
    else
      ranges[kept++] = ranges[i];
  }
  ranges.resize(kept);
}

}  // namespace

// Fills records[0 .. count) for polygons[0 .. readable); false when the
// scratch memory would exceed the host's allocation cap.
//
// Every linkable side of a selected polygon is put at the head of its lower
// point's list (heads by point, links by side id: no per-side record beyond
// four bytes). A point's list then holds its sides in descending id order;
// reversed and grouped by higher point, a group is the polygons on one
// shared side. Time: linear in polygons and points for meshes whose points
// start a bounded number of sides.
bool FillAdjacencyRecords(int32_t pointCount, const Polygon* polygons, int32_t readable,
                          int32_t count, const SimSelection* selection,
                          AdjacencyRecord* records) {
  for (int32_t i = 0; i < count; ++i) {
    AdjacencyRecord& r = records[i];
    r.adjacency.neighbours[0] = r.adjacency.neighbours[1] = -1;
    r.adjacency.neighbours[2] = r.adjacency.neighbours[3] = -1;
    r.polygon = i;
    r.sideCount = i < readable ? (polygons[i].c == polygons[i].d ? 3 : 4) : 0;
  }
  if (readable <= 0 || pointCount <= 0) return true;

  State& s = S();
  std::vector<std::pair<int32_t, int32_t>>& ranges = s.scratchRanges;
  SelectedRanges(selection, readable, ranges);
  if (ranges.empty()) return true;

  // The lists' heads cover the points the sides can name. A point count far
  // above what the polygons' corners can reach (hostile, or a sparse use of
  // a large cloud) is narrowed to the highest corner in use first.
  uint32_t points = uint32_t(pointCount);
  if (uint64_t(pointCount) > uint64_t(readable) * 8 + 1024) {
    uint32_t top = 0;
    for (const auto& [first, end] : ranges)
      for (int32_t i = first; i < end; ++i) {
        const Polygon& p = polygons[i];
        for (const int32_t corner : {p.a, p.b, p.c, p.d})
          if (corner >= 0 && corner < pointCount) top = std::max(top, uint32_t(corner));
      }
    points = top + 1;
  }
  const uint64_t scratch = uint64_t(points) * 4 + uint64_t(readable) * 16;
  if (scratch > s.allocationCap) return false;

  uint32_t* heads = s.scratchHeads.Reserve(points);
  uint32_t* links = s.scratchLinks.Reserve(size_t(readable) * 4);
  std::memset(heads, 0xFF, size_t(points) * 4);
  const uint32_t limit = uint32_t(pointCount);
  for (const auto& [first, end] : ranges) {
    for (int32_t i = first; i < end; ++i) {
      const Polygon& p = polygons[i];
      const uint32_t sides = p.c == p.d ? 3 : 4;
      for (uint32_t j = 0; j < sides; ++j) {
        const Side side = SideOf(p, j);
        // Negative corners compare as large: one test keeps the range.
        if (side.from == side.to || uint32_t(side.from) >= limit || uint32_t(side.to) >= limit)
          continue;
        const uint32_t low = uint32_t(std::min(side.from, side.to));
        const uint32_t id = uint32_t(i) * 4 + j;
        links[id] = heads[low];
        heads[low] = id;
      }
    }
  }

  std::vector<BucketEntry>& bucket = s.scratchBucket;
  for (uint32_t point = 0; point < points; ++point) {
    uint32_t id = heads[point];
    if (id == kNoSide) continue;
    bucket.clear();
    for (; id != kNoSide; id = links[id]) {
      const Side side = SideOf(polygons[id / 4], id % 4);
      bucket.push_back({id, uint32_t(std::max(side.from, side.to))});
    }
    std::reverse(bucket.begin(), bucket.end());  // ascending ids
    LinkBucket(bucket.data(), bucket.size(), records);
  }
  return true;
}

HostAdjacency* AdjacencyBuildCell(int32_t pointCount, const Polygon* polygons, int32_t polygonCount,
                                  HostSelection* selection) {
  Record(Op::AdjacencyBuild, {pointCount, P(polygons), polygonCount, P(selection)});
  if (ShouldFail<Op::AdjacencyBuild>()) return nullptr;
  State& s = S();
  const SimSelection* sel = reinterpret_cast<const SimSelection*>(selection);
  if (sel != nullptr) {
    bool live = false;
    for (const auto& object : s.objects) live = live || &object->selection == sel;
    if (!live) {
      Violation("AdjacencyBuild with " + Hex(selection) + ", which is no selection of the host");
      return nullptr;
    }
  }
  int32_t count = polygonCount > 0 ? polygonCount : 0;
  if (polygons == nullptr && count > 0) {
    Violation("AdjacencyBuild with a null polygon array and " + std::to_string(count) +
              (count == 1 ? " polygon" : " polygons"));
    return nullptr;
  }
  if (count > kMaxPolygons || uint64_t(count) * sizeof(AdjacencyRecord) > s.allocationCap)
    return nullptr;
  auto table = std::make_unique<SimAdjacency>();
  table->count = count;
  // A freed table's memory is kept by the block pool for the next build.
  table->records.reset(static_cast<AdjacencyRecord*>(TakeBlock(size_t(count) * sizeof(AdjacencyRecord))));
  int32_t readable = polygons == nullptr ? 0 : ReadablePolygons(polygons, count);
  if (!FillAdjacencyRecords(pointCount, polygons, readable, count, sel, table->records.get()))
    return nullptr;
  for (const auto& [polygon, entries] : s.adjacencyOverrides) {
    if (polygon < 0 || polygon >= count) continue;
    std::memcpy(table->records[size_t(polygon)].adjacency.neighbours, entries.data(), 16);
  }
  SimAdjacency* handle = table.get();
  s.adjacencies[handle] = std::move(table);
  return reinterpret_cast<HostAdjacency*>(handle);
}

void AdjacencyFreeCell(HostAdjacency* table) {
  Record(Op::AdjacencyFree, {P(table)});
  if (table == nullptr) return;  // accepted and ignored
  if (S().lastAdjacency == reinterpret_cast<const SimAdjacency*>(table)) S().lastAdjacency = nullptr;
  auto found = S().adjacencies.find(table);
  if (found == S().adjacencies.end()) {
    Violation("AdjacencyFree of " + Hex(table) + ", which AdjacencyBuild did not hand out (or freed twice)");
    return;
  }
  S().adjacencies.erase(found);
}

const PolygonAdjacency* AdjacencyPolygonInfoCell(HostAdjacency* table, int32_t polygon) {
  Record(Op::AdjacencyPolygonInfo, {P(table), polygon});
  // Called once per polygon the module visits: the last table is remembered.
  State& s = S();
  const SimAdjacency* adjacency = s.lastAdjacency;
  if (adjacency == nullptr || adjacency != reinterpret_cast<const SimAdjacency*>(table)) {
    auto found = s.adjacencies.find(table);
    if (found == s.adjacencies.end()) {
      Violation("AdjacencyPolygonInfo on " + Hex(table) + ", which is no live neighbour table");
      return nullptr;
    }
    adjacency = s.lastAdjacency = found->second.get();
  }
  // Outside the table: null, which the module must cope with.
  if (polygon < 0 || polygon >= adjacency->count) return nullptr;
  return &adjacency->records[size_t(polygon)].adjacency;
}

}  // namespace detail

using namespace detail;

void OverrideAdjacency(int32_t polygon, std::array<int32_t, 4> entries) {
  S().adjacencyOverrides[polygon] = entries;
}

void ClearAdjacencyOverrides() { S().adjacencyOverrides.clear(); }
size_t LiveAdjacencyCount() { return S().adjacencies.size(); }

AdjacencyEntries BuildAdjacencyEntries(int32_t pointCount, const std::vector<Polygon>& polygons,
                                       const SimSelection* selection) {
  int32_t count = int32_t(polygons.size());
  std::vector<AdjacencyRecord> records(polygons.size());
  if (!FillAdjacencyRecords(pointCount, polygons.data(), count, count, selection, records.data()))
    return {};
  AdjacencyEntries result;
  for (const AdjacencyRecord& r : records) {
    std::array<int32_t, 4> entries;
    std::memcpy(entries.data(), r.adjacency.neighbours, 16);
    result.push_back(entries);
  }
  return result;
}

}  // namespace hostsim
