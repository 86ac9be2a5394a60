// Host data the command must survive, one kind of data after another:
// selection segments, neighbour entries, polygon corners, point and polygon
// counts, absent arrays and selection, point values that are not ordinary
// numbers, object matrices, and memory blocks that are not zero-filled.
// Every case runs through the built module in the stand-in host, whose
// arrays are exactly as large as reported, so that the asan presets see any
// access outside them. Each case has a defined outcome: polygons that must
// not move keep every bit, and input that is in range gives exactly the
// result of the same input reported honestly.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "tests/support/call_log.h"
#include "tests/support/command_fixture.h"
#include "tests/support/meshes.h"
#include "tests/support/plane_model.h"
#include "tests/support/points.h"

namespace {

using hostsim::Op;
using hostsim::SimObject;
using test_support::CommandFixture;
using test_support::FirstDifference;
using test_support::kIdentity;
using test_support::RegionsVisited;
using test_support::SameBits;
using test_support::Show;
using test_support::VisitOrder;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = std::numeric_limits<float>::denorm_min() * 1000.0f;

// n quads with points of their own and segments: quad k owns points 4k to
// 4k + 3 and has its corner c raised, so a quad that is flattened always
// moves point 4k + 2.
SimObject* Quads(int32_t n, std::vector<std::pair<int32_t, int32_t>> segments) {
  const test_support::Mesh quads = test_support::SeparateQuads(n, [](int32_t) { return 0.75f; });
  return hostsim::NewPolygonObject(quads.points, quads.polygons, segments);
}

using Regions = std::vector<std::vector<int32_t>>;
using Visits = std::vector<int32_t>;
using Check =
    std::function<void(const std::vector<Vector>& before, const std::vector<Vector>& after)>;

struct Case {
  const char* what;
  std::function<SimObject*()> make;
  int32_t result = 1;
  // The polygons region collection visited: region by region (the visits
  // before each plane fit), or every visit in call order.
  std::optional<Regions> regions = std::nullopt;
  std::optional<Visits> visits = std::nullopt;
  // Quads whose raised corner must move; with onlyMoved, no other quad's
  // raised corner moves.
  std::vector<int32_t> moved = {};
  bool onlyMoved = false;
  // Quads that must keep every bit.
  std::vector<int32_t> still = {};
  // The same input reported honestly: the points must come out with the
  // same bits (for the quads in twinQuads, or all when empty).
  std::function<SimObject*()> twin = nullptr;
  std::vector<int32_t> twinQuads = {};
  // Further checks on the points before and after.
  Check check = nullptr;
};

class ReliabilityHostile : public CommandFixture {
 protected:
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      hostsim::ClearAdjacencyOverrides();
      std::vector<Vector> twinAfter;
      if (c.twin) {
        SimObject* twin = c.twin();
        EXPECT_EQ(1, Run(twin)) << "the honest twin";
        twinAfter = hostsim::PointsOf(twin);
        hostsim::ClearAdjacencyOverrides();
      }
      SimObject* object = c.make();
      const std::vector<Vector> before = hostsim::PointsOf(object);
      const size_t undoSteps = hostsim::UndoSteps(document_).size();
      EXPECT_EQ(c.result, Run(object));
      if (c.regions) {
        EXPECT_EQ(*c.regions, RegionsVisited());
      }
      if (c.visits) {
        EXPECT_EQ(*c.visits, VisitOrder());
      }
      const std::vector<Vector> after = hostsim::PointsOf(object);
      for (int32_t quad = 0; quad < int32_t(before.size() / 4); ++quad) {
        const size_t raised = size_t(4 * quad + 2);
        const bool listed = std::find(c.moved.begin(), c.moved.end(), quad) != c.moved.end();
        if (listed) {
          EXPECT_FALSE(SameBits(before[raised], after[raised]))
              << "quad " << quad << " did not move: " << Show(after[raised]);
        } else if (c.onlyMoved) {
          EXPECT_TRUE(SameBits(before[raised], after[raised])) << "quad " << quad << " moved";
        }
      }
      for (int32_t quad : c.still)
        for (size_t point = size_t(4 * quad); point < size_t(4 * quad + 4); ++point)
          EXPECT_TRUE(SameBits(before[point], after[point]))
              << "point " << point << " of quad " << quad << ": expected " << Show(before[point])
              << ", seen " << Show(after[point]);
      if (c.twin) {
        if (c.twinQuads.empty()) {
          EXPECT_EQ("", FirstDifference(twinAfter, after)) << "differs from the honest run";
        } else {
          for (int32_t quad : c.twinQuads)
            for (size_t point = size_t(4 * quad); point < size_t(4 * quad + 4); ++point)
              EXPECT_TRUE(SameBits(twinAfter[point], after[point]))
                  << "point " << point << ": honest run " << Show(twinAfter[point]) << ", seen "
                  << Show(after[point]);
        }
      }
      if (c.check) c.check(before, after);
      // One closed undo step for a run that went ahead, none otherwise.
      EXPECT_EQ(undoSteps + (c.result == 1 ? 1u : 0u), hostsim::UndoSteps(document_).size());
      EXPECT_EQ(c.result == 1 ? 1u : 0u, hostsim::CountOf(Op::UndoBegin));
      EXPECT_EQ(1u, hostsim::LiveBlockCount()) << "only the command object stays";
      EXPECT_EQ(0u, hostsim::LiveAdjacencyCount());
      EXPECT_EQ("", hostsim::FirstViolation());
    }
  }
};

TEST_F(ReliabilityHostile, SelectionSegments) {
  RunCases({
      // Segments are clamped to [0, polygonCount): out-of-range indices are
      // skipped, and a segment reaching INT_MAX ends at the last polygon.
      {.what = "segment 0 to INT_MAX",
       .make = [] { return Quads(2, {{0, INT_MAX}}); },
       .visits = Visits{0, 1},
       .moved = {0, 1},
       .onlyMoved = true},
      {.what = "segment INT_MIN to INT_MAX",
       .make = [] { return Quads(2, {{INT_MIN, INT_MAX}}); },
       .visits = Visits{0, 1},
       .moved = {0, 1},
       .onlyMoved = true},
      {.what = "segments wholly outside",
       .make = [] { return Quads(2, {{-5, -1}, {2, 9}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}}); },
       .visits = Visits{},
       .onlyMoved = true},
      {.what = "segment INT_MAX to INT_MIN",
       .make = [] { return Quads(2, {{INT_MAX, INT_MIN}}); },
       .visits = Visits{},
       .onlyMoved = true},
      {.what = "segment reaching past the end",
       .make = [] { return Quads(3, {{1, 7}}); },
       .visits = Visits{1, 2},
       .moved = {1, 2},
       .onlyMoved = true},
      {.what = "first above last",
       .make = [] { return Quads(3, {{2, 1}, {1, 0}}); },
       .regions = Regions{},
       .still = {0, 1, 2}},
      // Each polygon seeds at most once, however often the segments name it.
      {.what = "duplicated segments",
       .make = [] { return Quads(3, {{0, 1}, {0, 1}, {1, 1}}); },
       .regions = Regions{{0}, {1}},
       .moved = {0, 1},
       .still = {2},
       .twin = [] { return Quads(3, {{0, 1}}); }},
      {.what = "overlapping segments",
       .make = [] { return Quads(4, {{2, 3}, {0, 2}, {1, 3}}); },
       .regions = Regions{{2}, {3}, {0}, {1}},
       .moved = {0, 1, 2, 3},
       .twin = [] { return Quads(4, {{2, 3}, {0, 1}}); }},
      // A long list of segments that each reach over the whole integer
      // range: each is clamped, so the run stays short.
      {.what = "many segments over the whole range",
       .make =
           [] {
             return Quads(2, std::vector<std::pair<int32_t, int32_t>>(1000, {INT_MIN, INT_MAX}));
           },
       .regions = Regions{{0}, {1}},
       .moved = {0, 1},
       .twin = [] { return Quads(2, {{0, 1}}); }},
  });
}

// The neighbour entries of the host's adjacency records.
TEST_F(ReliabilityHostile, AdjacencyEntries) {
  RunCases({
      // Entries outside [0, polygonCount) read as "no neighbour".
      {.what = "neighbour entries out of range",
       .make =
           [] {
             hostsim::OverrideAdjacency(0, {2, -2, INT_MAX, INT_MIN});
             return Quads(2, {{0, 0}});
           },
       .visits = Visits{0},
       .moved = {0},
       .onlyMoved = true},
      {.what = "self and repeated links",
       .make =
           [] {
             hostsim::OverrideAdjacency(0, {0, 1, 1, 0});
             hostsim::OverrideAdjacency(1, {1, 0, 1, 0});
             return Quads(2, {{0, 0}});
           },
       .visits = Visits{0, 1},
       .moved = {0, 1},
       .onlyMoved = true},
      // 0 names 1, 1 names nobody: from 0 the region holds both; from 1
      // alone it holds 1, and 0 seeds a region of its own afterwards.
      {.what = "one-way link followed",
       .make =
           [] {
             hostsim::OverrideAdjacency(0, {-1, 1, -1, -1});
             return Quads(2, {{0, 1}});
           },
       .regions = Regions{{0, 1}},
       .moved = {0, 1}},
      {.what = "one-way link against the seed order",
       .make =
           [] {
             hostsim::OverrideAdjacency(0, {-1, 1, -1, -1});
             return Quads(2, {{1, 1}, {0, 0}});
           },
       .regions = Regions{{1}, {0}},
       .moved = {0, 1}},
      // Entries in range are followed even when they name polygons that are
      // not selected: the table is the host's word on what is connected.
      {.what = "link to a polygon that is not selected",
       .make =
           [] {
             hostsim::OverrideAdjacency(0, {-1, -1, 2, -1});
             return Quads(3, {{0, 0}});
           },
       .regions = Regions{{0, 2}},
       .moved = {0, 2},
       .still = {1}},
      {.what = "every kind of bad entry at once",
       .make =
           [] {
             hostsim::OverrideAdjacency(0, {0, -7, INT_MIN, 3});
             hostsim::OverrideAdjacency(1, {INT_MAX, 1, 0, 2});
             return Quads(3, {{0, 0}, {1, 1}});
           },
       .regions = Regions{{0}, {1, 2}},
       .moved = {0, 1, 2}},
  });
}

TEST_F(ReliabilityHostile, PolygonCorners) {
  // A polygon naming a point outside the array is left out of its region's
  // fit and projection; the others of the region are flattened as if it
  // were not there.
  auto withCorners = [](Polygon bad) {
    return [bad] {
      hostsim::OverrideAdjacency(0, {1, -1, -1, -1});
      hostsim::OverrideAdjacency(1, {0, -1, -1, -1});
      SimObject* object = Quads(2, {{0, 1}});
      object->polygons.data[1] = bad;
      return object;
    };
  };
  auto alone = [] { return Quads(2, {{0, 0}}); };
  const auto leftOut = [alone](const char* what, std::function<SimObject*()> make) {
    return Case{.what = what,
                .make = make,
                .regions = Regions{{0, 1}},
                .moved = {0},
                .still = {1},
                .twin = alone,
                .twinQuads = {0}};
  };
  RunCases({
      {.what = "corners outside the point array",
       .make =
           [] {
             SimObject* object = Quads(3, {{0, 2}});
             object->polygons.data[1].d = 12;
             object->polygons.data[2].a = -1;
             return object;
           },
       .visits = Visits{0, 1, 2},
       .moved = {0},
       .onlyMoved = true},
      leftOut("corner INT_MIN", withCorners({INT_MIN, 5, 6, 7})),
      leftOut("corner INT_MAX", withCorners({4, 5, INT_MAX, 7})),
      leftOut("triangle with corners INT_MAX", withCorners({4, 5, INT_MAX, INT_MAX})),
      leftOut("every corner out of range", withCorners({-1, INT_MIN, INT_MAX, 8})),
  });
}

// A left-out polygon does not count in the region's mean: the region of a
// valid quad and an invalid one goes into the valid quad's own plane.
TEST_F(ReliabilityHostile, PolygonLeftOutDoesNotCountInTheFit) {
  SimObject* object = Quads(2, {{0, 1}});
  object->polygons.data[1].b = 1000;
  hostsim::OverrideAdjacency(0, {1, -1, -1, -1});
  hostsim::OverrideAdjacency(1, {0, -1, -1, -1});
  const std::vector<Vector> before = hostsim::PointsOf(object);
  const std::vector<Polygon> polygons = object->polygons.ToVector();
  ASSERT_EQ(1, Run(object));
  EXPECT_EQ((std::vector<int32_t>{0, 1}), VisitOrder());
  const test_support::Plane plane = test_support::ExpectedPlane(kIdentity, before, polygons, {0});
  test_support::CheckProjected(kIdentity, plane, before, hostsim::PointsOf(object), polygons, {0},
                               2e-6);
  for (size_t point = 4; point < 8; ++point)
    EXPECT_TRUE(SameBits(before[point], hostsim::PointsOf(object)[point])) << "point " << point;
}

TEST_F(ReliabilityHostile, PointCounts) {
  auto reporting = [](int32_t count) {
    return [count] {
      SimObject* object = Quads(2, {{0, 1}});
      object->overridePointCount = true;
      object->reportedPointCount = count;
      return object;
    };
  };
  auto honest = [] { return Quads(2, {{0, 1}}); };
  RunCases({
      // Corners at or past the reported count lie outside the array: their
      // polygons are left out of the fit and the projection.
      {.what = "point count reported too small",
       .make = reporting(4),
       .visits = Visits{0, 1},
       .moved = {0},
       .onlyMoved = true},
      // Every corner lies outside a negative or empty point array.
      {.what = "negative point count",
       .make = reporting(-3),
       .visits = Visits{0, 1},
       .onlyMoved = true},
      {.what = "point count INT_MIN",
       .make = reporting(INT_MIN),
       .regions = Regions{{0}, {1}},
       .still = {0, 1}},
      {.what = "point count -1",
       .make = reporting(-1),
       .regions = Regions{{0}, {1}},
       .still = {0, 1}},
      {.what = "point count 0",
       .make = reporting(0),
       .regions = Regions{{0}, {1}},
       .still = {0, 1}},
      // Counts beyond the array with every corner inside it: processed as
      // the honest count is.
      {.what = "point count 2^30",
       .make = reporting(1 << 30),
       .regions = Regions{{0}, {1}},
       .moved = {0, 1},
       .twin = honest},
      {.what = "point count INT_MAX",
       .make = reporting(INT_MAX),
       .regions = Regions{{0}, {1}},
       .moved = {0, 1},
       .twin = honest},
  });
}

TEST_F(ReliabilityHostile, PolygonCounts) {
  auto reporting = [](int32_t count, bool nullPolygons = false, int32_t quads = 2) {
    return [count, nullPolygons, quads] {
      SimObject* object = Quads(quads, {{0, quads - 1}});
      object->overridePolygonCount = true;
      object->reportedPolygonCount = count;
      object->nullPolygons = nullPolygons;
      return object;
    };
  };
  RunCases({
      // A negative polygon count asks for an impossible marks block: the run
      // fails before the undo step.
      {.what = "negative polygon count",
       .make = reporting(-1),
       .result = 0,
       .visits = Visits{},
       .onlyMoved = true},
      {.what = "polygon count reported too small",
       .make = reporting(2, false, 3),
       .visits = Visits{0, 1},
       .moved = {0, 1},
       .onlyMoved = true},
      {.what = "polygon count INT_MIN",
       .make = reporting(INT_MIN),
       .result = 0,
       .regions = Regions{},
       .still = {0, 1}},
      {.what = "polygon count 0", .make = reporting(0), .regions = Regions{}, .still = {0, 1}},
      // The host cannot build a table this large.
      {.what = "polygon count 2^30",
       .make = reporting(1 << 30),
       .result = 0,
       .regions = Regions{},
       .still = {0, 1}},
      {.what = "polygon count INT_MAX",
       .make = reporting(INT_MAX),
       .result = 0,
       .regions = Regions{},
       .still = {0, 1}},
      // Without a polygon array there is no table to build; the marks
      // request is then the one that fails.
      {.what = "polygon count 2^30 without an array",
       .make = reporting(1 << 30, true),
       .result = 0,
       .regions = Regions{},
       .still = {0, 1}},
      {.what = "polygon count INT_MAX without an array",
       .make = reporting(INT_MAX, true),
       .result = 0,
       .regions = Regions{},
       .still = {0, 1}},
      {.what = "polygon count -1 without an array",
       .make = reporting(-1, true),
       .result = 0,
       .regions = Regions{},
       .still = {0, 1}},
  });
  // The marks request for a count that does not fit overflows to a size no
  // host serves, in either variant; it never wraps to something small.
  hostsim::ClearCalls();
  SimObject* object = reporting(INT_MAX, true)();
  EXPECT_EQ(0, Run(object));
  const std::vector<hostsim::Call>& calls = hostsim::Calls();
  std::vector<size_t> sizes;
  for (const hostsim::Call& call : calls)
    if (call.op == Op::AllocMemory) sizes.push_back(size_t(call.args[0]));
  const size_t expected = sizeof(void*) == 8 ? size_t(INT_MAX) * 4 : SIZE_MAX;
  EXPECT_EQ(std::vector<size_t>{expected}, sizes) << "marks request for INT_MAX polygons";
}

// Arrays and a selection the host does not hand out.
TEST_F(ReliabilityHostile, AbsentArrays) {
  auto without = [](bool SimObject::*absent) {
    return [absent] {
      SimObject* object = Quads(2, {{0, 1}});
      object->*absent = true;
      return object;
    };
  };
  RunCases({
      // Nothing can be read or moved, the step is still taken.
      {.what = "no point array",
       .make = without(&SimObject::nullPoints),
       .visits = Visits{0, 1},
       .onlyMoved = true},
      {.what = "no polygon array",
       .make = without(&SimObject::nullPolygons),
       .visits = Visits{},
       .onlyMoved = true},
      // No selection: nothing is selected, and no segment is asked for.
      {.what = "no selection",
       .make = without(&SimObject::nullSelection),
       .visits = Visits{},
       .onlyMoved = true},
  });
}

TEST_F(ReliabilityHostile, SpecialFloats) {
  // Quad 0 gets the odd value at its corner a; quad 1 is ordinary and must
  // come out exactly as without quad 0's value; quad 2 is not selected.
  auto withValue = [](Vector value) {
    return [value] {
      SimObject* object = Quads(3, {{0, 1}});
      object->points.data[0] = value;
      return object;
    };
  };
  auto honest = [] { return Quads(3, {{0, 1}}); };
  auto allNumbers = [](size_t from, size_t to) -> Check {
    return [from, to](const std::vector<Vector>&, const std::vector<Vector>& after) {
      for (size_t i = from; i < to; ++i)
        EXPECT_TRUE(std::isfinite(after[i].x) && std::isfinite(after[i].y) &&
                    std::isfinite(after[i].z))
            << "point " << i << ": " << Show(after[i]);
    };
  };
  const auto value = [&](const char* what, Vector v, Check check = nullptr) {
    return Case{.what = what,
                .make = withValue(v),
                .regions = Regions{{0}, {1}},
                .moved = {0, 1},
                .still = {2},
                .twin = honest,
                .twinQuads = {1},
                .check = check};
  };
  RunCases({
      value("NaN", {kNaN, 0, 0}),
      value("infinity", {0, kInf, 0}),
      value("minus infinity everywhere", {-kInf, -kInf, -kInf}),
      value("FLT_MAX", {FLT_MAX, FLT_MAX, -FLT_MAX}),
      // Tiny and signed zeros are ordinary numbers: the quad is flattened
      // into finite points.
      value("denormal", {kDenormal, -kDenormal, kDenormal}, allNumbers(0, 4)),
      value("minus zero", {-0.0f, -0.0f, -0.0f}, allNumbers(0, 4)),
  });

  // A flat quad of signed zeros and denormals stays where it is, up to the
  // rounding of the plane frame.
  const Vector flat[4] = {
      {-0.0f, -0.0f, -0.0f}, {1, kDenormal, -0.0f}, {1, -0.0f, 1}, {-0.0f, kDenormal, 1}};
  SimObject* object =
      hostsim::NewPolygonObject(std::vector<Vector>(flat, flat + 4), {{0, 1, 2, 3}}, {{0, 0}});
  ASSERT_EQ(1, Run(object));
  const std::vector<Vector> after = hostsim::PointsOf(object);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(flat[i].x, after[i].x, 1e-6) << "point " << i << ": " << Show(after[i]);
    EXPECT_NEAR(flat[i].y, after[i].y, 1e-6) << "point " << i << ": " << Show(after[i]);
    EXPECT_NEAR(flat[i].z, after[i].z, 1e-6) << "point " << i << ": " << Show(after[i]);
  }
}

TEST_F(ReliabilityHostile, ObjectMatrices) {
  auto withMatrix = [](Matrix m) {
    return [m] {
      SimObject* object = Quads(2, {{0, 0}});
      object->matrix = m;
      return object;
    };
  };
  const Matrix singular = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const Matrix notANumber = {{0, 0, 0}, {1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}};
  const Matrix tiny = {{0, 0, 0}, {1e-20f, 0, 0}, {0, 1e-20f, 0}, {0, 0, 1e-20f}};
  const Matrix huge = {{0, 0, 0}, {1e20f, 0, 0}, {0, 1e20f, 0}, {0, 0, 1e20f}};

  // The singular matrix maps every point into the plane z = 0, where the
  // region already lies in world space; its inverse is taken as the
  // identity, so the world positions themselves are stored.
  auto storesWorld = [](const Matrix& m, double tolerance) -> Check {
    return [m, tolerance](const std::vector<Vector>& before, const std::vector<Vector>& after) {
      for (size_t i = 0; i < 4; ++i) {
        const test_support::D3 world = test_support::World(m, before[i]);
        EXPECT_NEAR(world.x, after[i].x, tolerance) << "point " << i << ": " << Show(after[i]);
        EXPECT_NEAR(world.y, after[i].y, tolerance) << "point " << i << ": " << Show(after[i]);
        EXPECT_NEAR(world.z, after[i].z, tolerance) << "point " << i << ": " << Show(after[i]);
      }
    };
  };
  const auto matrix = [&](const char* what, const Matrix& m, Check check = nullptr) {
    return Case{.what = what,
                .make = withMatrix(m),
                .regions = Regions{{0}},
                .moved = {0},
                .still = {1},
                .check = check};
  };
  RunCases({
      matrix("singular", singular, storesWorld(singular, 1e-6)),
      matrix("NaN cell", notANumber),
      // The determinant of a 1e-20 scale is 0 in single precision: the
      // inverse is the identity and the flattened world positions, all of
      // the order of 1e-20, are stored.
      matrix("scale 1e-20", tiny,
             [](const std::vector<Vector>&, const std::vector<Vector>& after) {
               for (size_t i = 0; i < 4; ++i)
                 EXPECT_TRUE(std::fabs(after[i].x) < 2e-20f && std::fabs(after[i].y) < 2e-20f &&
                             std::fabs(after[i].z) < 2e-20f)
                     << "point " << i << ": expected world positions of the order of 1e-20, seen "
                     << Show(after[i]);
               EXPECT_NE(0.0f, after[1].x) << "point 1 lies at 1e-20 in world space";
             }),
      matrix("scale 1e20", huge),
  });
}

// The host promises zero-filled blocks from AllocMemory, and the visited
// marks rely on it. A host that breaks the promise makes every polygon look
// visited: nothing is gathered or moved, and nothing outside an array is
// touched.
void* UnclearedBlock(size_t size, int32_t flags, void* reserved) {
  return hostsim::Table()->general->AllocMemoryUncleared(size, flags, reserved);
}

TEST_F(ReliabilityHostile, UnclearedBlocks) {
  SimObject* object = Quads(3, {{0, 2}});
  const std::vector<Vector> before = hostsim::PointsOf(object);
  auto cleared = hostsim::Table()->general->AllocMemory;
  hostsim::Table()->general->AllocMemory = &UnclearedBlock;
  const int32_t result = Run(object);
  hostsim::Table()->general->AllocMemory = cleared;
  EXPECT_EQ(1, result);
  EXPECT_EQ(std::vector<std::vector<int32_t>>{}, RegionsVisited());
  EXPECT_EQ("", FirstDifference(before, hostsim::PointsOf(object)));
  EXPECT_EQ(1u, hostsim::LiveBlockCount()) << "only the command object stays";
  EXPECT_EQ(0u, hostsim::LiveAdjacencyCount());
  EXPECT_EQ("", hostsim::FirstViolation());
}

}  // namespace
