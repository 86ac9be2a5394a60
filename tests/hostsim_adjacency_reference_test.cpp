// The adjacency service against a plain reference of its contract (a map
// from point pairs to the sides on them), on random meshes: few points and
// many polygons give points shared by dozens of sides, out-of-range and
// repeated corners, triangles and hostile segments.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "hostsim/hostsim.h"

namespace {

using hostsim::AdjacencyEntries;

// The contract of hostsim.h written the obvious way.
AdjacencyEntries ReferenceEntries(int32_t pointCount, const std::vector<Polygon>& polygons,
                                  const hostsim::SimSelection& selection) {
  const int32_t count = int32_t(polygons.size());
  std::vector<bool> selected(polygons.size(), false);
  for (const auto& [first, last] : selection.segments)
    for (int64_t i = std::max<int64_t>(first, 0); i <= std::min<int64_t>(last, count - 1); ++i)
      selected[size_t(i)] = true;

  std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int>>> onPair;
  for (int32_t i = 0; i < count; ++i) {
    if (!selected[size_t(i)]) continue;
    const Polygon& p = polygons[size_t(i)];
    const bool triangle = p.c == p.d;
    const int32_t from[4] = {p.a, p.b, p.c, p.d};
    const int32_t to[4] = {p.b, p.c, triangle ? p.a : p.d, p.a};
    for (int j = 0; j < (triangle ? 3 : 4); ++j) {
      const int32_t f = from[j], t = to[j];
      if (f == t || f < 0 || t < 0 || f >= pointCount || t >= pointCount) continue;
      onPair[{std::min(f, t), std::max(f, t)}].push_back({i, j});
    }
  }

  AdjacencyEntries table(polygons.size(), {-1, -1, -1, -1});
  for (const auto& [pair, sides] : onPair) {
    std::vector<int32_t> ring;  // distinct polygons, ascending
    for (const auto& [polygon, side] : sides)
      if (ring.empty() || ring.back() != polygon) ring.push_back(polygon);
    if (ring.size() < 2) continue;
    for (const auto& [polygon, side] : sides) {
      const size_t at = size_t(std::find(ring.begin(), ring.end(), polygon) - ring.begin());
      table[size_t(polygon)][size_t(side)] = ring[(at + 1) % ring.size()];
    }
  }
  return table;
}

std::string Row(const std::array<int32_t, 4>& row) {
  return "[" + std::to_string(row[0]) + " " + std::to_string(row[1]) + " " +
         std::to_string(row[2]) + " " + std::to_string(row[3]) + "]";
}

void ExpectSameTables(const AdjacencyEntries& expected, const AdjacencyEntries& seen,
                      const std::string& where) {
  ASSERT_EQ(seen.size(), expected.size()) << where;
  for (size_t i = 0; i < seen.size(); ++i)
    ASSERT_EQ(seen[i], expected[i]) << where << ", polygon " << i << ": expected "
                                    << Row(expected[i]) << ", seen " << Row(seen[i]);
}

// Random meshes in three kinds: crowded to sparse points among the corners;
// a point count far above the corners in use (the table then sizes its
// scratch by the highest corner), with a few corners near the count; and a
// null selection (all polygons).
TEST(HostSimAdjacencyReference, RandomMeshesMatchTheContract) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 450; ++round) {
    const int kind = round % 3;
    // From crowded (3 points) to sparse (60 points); up to 120 polygons.
    const int32_t used = 3 + int32_t(random() % 58);
    const int32_t pointCount = kind == 1 ? used + 100000 + int32_t(random() % 1000) : used;
    const int32_t polygonCount = 1 + int32_t(random() % 120);
    std::uniform_int_distribution<int32_t> corner(-1, used);  // one step outside each end
    std::vector<Polygon> polygons;
    for (int32_t i = 0; i < polygonCount; ++i) {
      Polygon p = {corner(random), corner(random), corner(random), corner(random)};
      if (kind == 1 && random() % 8 == 0) p.b = pointCount - 1 - int32_t(random() % 2);
      if (kind == 1 && random() % 16 == 0) p.c = pointCount;  // just outside
      if (random() % 3 == 0) p.d = p.c;  // a triangle
      polygons.push_back(p);
    }
    hostsim::SimSelection selection;
    if (kind == 2) {
      selection.segments.push_back({0, polygonCount - 1});
    } else if (random() % 4 == 0) {
      selection.segments.push_back({0, polygonCount - 1});
    } else {
      // Overlapping, unordered, reversed and out-of-range segments.
      for (int k = 0, n = 1 + int(random() % 5); k < n; ++k) {
        const int32_t first = int32_t(random() % uint32_t(polygonCount + 4)) - 2;
        selection.segments.push_back({first, first + int32_t(random() % 40) - 5});
      }
    }

    const AdjacencyEntries expected = ReferenceEntries(pointCount, polygons, selection);
    const AdjacencyEntries seen = hostsim::BuildAdjacencyEntries(
        pointCount, polygons, kind == 2 && round % 2 == 0 ? nullptr : &selection);
    ExpectSameTables(expected, seen, "round " + std::to_string(round));
  }
}

// A closed tube of 300 x 40 quads with every fifth row selected in reverse
// order, plus a second layer of copies over its first rows: thousands of
// points, sides shared by two and by four polygons, lists far longer than
// the random meshes make.
TEST(HostSimAdjacencyReference, LargeTubeMatchesTheContract) {
  const int32_t around = 40, along = 300;
  std::vector<Polygon> polygons;
  auto point = [&](int32_t i, int32_t j) { return j * around + (i % around); };
  for (int32_t j = 0; j + 1 < along; ++j)
    for (int32_t i = 0; i < around; ++i)
      polygons.push_back({point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)});
  for (int32_t k = 0; k < 3 * around; ++k) {
    const Polygon& p = polygons[size_t(k)];
    polygons.push_back({p.c, p.d, p.a, p.b});  // the same quad, turned
  }
  hostsim::SimSelection selection;
  const int32_t count = int32_t(polygons.size());
  for (int32_t first = count - 1; first >= 0; first -= 5 * around)
    selection.segments.push_back({std::max(0, first - 3 * around), first});
  ExpectSameTables(ReferenceEntries(around * along, polygons, selection),
                   hostsim::BuildAdjacencyEntries(around * along, polygons, &selection), "tube");
}

// A fan of 40 triangles around point 0, closed into a ring, plus a second
// layer on the same sides: point 0 starts 80 sides, more than the small
// buckets hold, and every spoke carries two or four polygons.
TEST(HostSimAdjacencyReference, ManySidesOnOnePointMatchTheContract) {
  const int32_t spokes = 40;
  std::vector<Polygon> polygons;
  for (int layer = 0; layer < 2; ++layer)
    for (int32_t k = 0; k < spokes; ++k) {
      const int32_t next = 1 + (k + 1) % spokes;
      polygons.push_back(layer == 0 ? Polygon{0, 1 + k, next, next} : Polygon{next, 0, 1 + k, 1 + k});
    }
  hostsim::SimSelection selection;
  selection.segments.push_back({0, int32_t(polygons.size()) - 1});
  const AdjacencyEntries expected = ReferenceEntries(spokes + 1, polygons, selection);
  const AdjacencyEntries seen = hostsim::BuildAdjacencyEntries(spokes + 1, polygons, &selection);
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], expected[i]) << "polygon " << i << ": expected " << Row(expected[i])
                                    << ", seen " << Row(seen[i]);
}

}  // namespace
