// Faces of more than four corners through the real runner: they reach the
// module as triangles that tile them (split by ear clipping), join their
// neighbours' regions, are selected whole, and are counted as the file's
// faces; the file keeps its faces and only coordinates change.
#include <cmath>
#include <random>

#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"
#include "runner/split/face_split.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

// Face 0: a concave arrow of 8 corners; face 1: a quad on the arrow's side
// 2-3; face 2: a convex noisy 7-gon apart from both. All lie near a tilted
// plane, off it by noise of a few hundredths.
//        5
//   7----6 \            face 2 (points 11-17) to the right
//   | 0   |  4
//   8-1---2 /
//     | 1 3
//     9--10
std::string Fixture() {
  const double arrow[8][2] = {{0, 0}, {2, 0}, {2, -1}, {4, 1}, {2, 3}, {2, 2}, {0, 2}, {0.5, 1}};
  const double quad[2][2] = {{0.5, -2}, {2, -2}};  // with points 2 and 1: 1 2 10 9
  std::string text = "# arrow, quad and a heptagon\ng arrow\n";
  auto vertex = [&](double x, double y, int k) {
    // The plane z = 0.3 x - 0.2 y + 1 with noise.
    double z = 0.3 * x - 0.2 * y + 1 + 0.03 * std::sin(k * 2.1 + 0.5);
    char line[96];
    std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, z);
    text += line;
  };
  int k = 0;
  for (const auto& p : arrow) vertex(p[0], p[1], k++);
  for (const auto& p : quad) vertex(p[0], p[1], k++);
  for (int i = 0; i < 7; ++i) {
    double a = i * 2 * 3.14159265358979 / 7;
    vertex(8 + 1.5 * std::cos(a), 1 + 1.5 * std::sin(a), k++);
  }
  text += "f 1 2 3 4 5 6 7 8 # the arrow\n";
  text += "f 9 10 3 2\n";
  text += "g far\nf 11 12 13 14 15 16 17\n";
  return text;
}

using P3 = std::array<double, 3>;

P3 Of(const Vector& v) { return {v.x, v.y, v.z}; }
P3 Minus(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 Unit(const P3& a) {
  double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return l > 0 ? P3{a[0] / l, a[1] / l, a[2] / l} : P3{0, 0, 0};
}
P3 Cross(const P3& v, const P3& u) {
  return {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
}

struct Plane {
  P3 normal, centre;
  double Distance(const Vector& p) const {
    P3 d = Minus(Of(p), centre);
    return std::fabs(d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2]);
  }
};

// The command's plane for polygons, in double precision: the normalised sum
// of their unit normals (from the diagonals b->d and a->c) through the mean
// of their centres.
Plane CommandPlane(const std::vector<Polygon>& polygons, const std::vector<Vector>& points) {
  P3 sum = {0, 0, 0}, centres = {0, 0, 0};
  for (const Polygon& p : polygons) {
    const P3 a = Of(points[size_t(p.a)]), b = Of(points[size_t(p.b)]), c = Of(points[size_t(p.c)]),
             d = Of(points[size_t(p.d)]);
    const P3 n = Unit(Cross(Unit(Minus(c, a)), Unit(Minus(d, b))));
    const bool triangle = p.c == p.d;
    for (int i = 0; i < 3; ++i) {
      sum[i] += n[i];
      centres[i] += triangle ? (a[i] + b[i] + c[i]) / 3 : (a[i] + b[i] + c[i] + d[i]) / 4;
    }
  }
  Plane plane{Unit(sum), {}};
  for (int i = 0; i < 3; ++i) plane.centre[i] = centres[i] / double(polygons.size());
  return plane;
}

std::vector<Polygon> Pieces(const std::vector<int32_t>& corners, const std::vector<Vector>& points) {
  std::vector<Polygon> pieces;
  runner::SplitFace(corners.data(), corners.size(), points, pieces);
  return pieces;
}

std::vector<Polygon> Fan(const std::vector<int32_t>& corners) {
  std::vector<Polygon> pieces;
  for (size_t i = 1; i + 1 < corners.size(); ++i)
    pieces.push_back(Polygon{corners[0], corners[i], corners[i + 1], corners[i + 1]});
  return pieces;
}

const std::vector<int32_t> kArrow = {0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<int32_t> kHeptagon = {10, 11, 12, 13, 14, 15, 16};
const Polygon kQuad = {8, 9, 2, 1};

TEST_F(RunnerTest, NgonRegionsLieOnTheirPlaneComputedIndependently) {
  const std::string text = Fixture();
  WriteFile(Path("ngons.obj"), text);
  Outcome o = Run({Path("ngons.obj"), "--json", "-o", Path("flat.obj"), "--check-undo"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["faces"], 3);
  EXPECT_EQ(run["split_faces"], 2);
  EXPECT_EQ(run["host_polygons"], 6 + 1 + 5);
  ASSERT_EQ(run["regions"].size(), 2u) << run.dump();
  EXPECT_EQ(run["regions"][0]["seed"], 0);
  EXPECT_EQ(run["regions"][0]["faces"], 2) << "the arrow and the quad share a side";
  EXPECT_EQ(run["regions"][0]["points"], 10);
  EXPECT_EQ(run["regions"][1]["seed"], 2);
  EXPECT_EQ(run["regions"][1]["faces"], 1);

  const std::vector<Vector> input = VerticesOf(text);
  const std::string written = ReadFile(Path("flat.obj"));
  const std::vector<Vector> output = VerticesOf(written);
  ASSERT_EQ(output.size(), 17u);

  std::vector<Polygon> arrowRegion = Pieces(kArrow, input);
  arrowRegion.push_back(kQuad);
  const Plane arrowPlane = CommandPlane(arrowRegion, input);
  const Plane heptagonPlane = CommandPlane(Pieces(kHeptagon, input), input);
  for (size_t i = 0; i < 17; ++i) {
    const Plane& plane = i < 10 ? arrowPlane : heptagonPlane;
    EXPECT_LT(plane.Distance(output[i]), 1e-5) << "point " << i;
  }
  // The check tells triangulations apart: the fan's plane is another one.
  std::vector<Polygon> fanRegion = Fan(kArrow);
  fanRegion.push_back(kQuad);
  const Plane fanPlane = CommandPlane(fanRegion, input);
  double farthest = 0;
  for (size_t i = 0; i < 10; ++i) farthest = std::max(farthest, fanPlane.Distance(output[i]));
  EXPECT_GT(farthest, 1e-3);

  // The file keeps its faces: only v lines changed.
  std::vector<std::string> before = Lines(text), after = Lines(written);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].compare(0, 2, "v ") == 0) continue;
    EXPECT_EQ(after[i], before[i]);
  }
}

struct NgonSelection {
  std::vector<std::string> select;
  int selected;
  std::vector<int> moved;  // 0-based points that move; the others keep their text
};

void PrintTo(const NgonSelection& c, std::ostream* os) {
  for (const std::string& s : c.select) *os << "--select " << s << " ";
}

class RunnerNgonSelection : public RunnerTest, public ::testing::WithParamInterface<NgonSelection> {};

TEST_P(RunnerNgonSelection, SelectsWholeFaces) {
  const NgonSelection& c = GetParam();
  const std::string text = Fixture();
  WriteFile(Path("ngons.obj"), text);
  std::vector<std::string> args = {Path("ngons.obj"), "--json", "-o", Path("flat.obj")};
  for (const std::string& s : c.select) args.insert(args.end(), {"--select", s});
  Outcome o = Run(args);
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["selected"], c.selected);
  const std::vector<std::string> before = Lines(text), after = Lines(ReadFile(Path("flat.obj")));
  ASSERT_EQ(after.size(), before.size());
  const size_t firstVertexLine = 2;
  for (int point = 0; point < 17; ++point) {
    const bool moves = std::find(c.moved.begin(), c.moved.end(), point) != c.moved.end();
    EXPECT_EQ(after[firstVertexLine + size_t(point)] != before[firstVertexLine + size_t(point)], moves)
        << "point " << point;
  }
}

std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int i = first; i <= last; ++i) r.push_back(i);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Faces, RunnerNgonSelection,
    ::testing::Values(NgonSelection{{"2"}, 1, Range(10, 16)},
                      NgonSelection{{"0"}, 1, Range(0, 7)},
                      NgonSelection{{"1"}, 1, {1, 2, 8, 9}},
                      NgonSelection{{"group:arrow"}, 2, Range(0, 9)},
                      NgonSelection{{"group:far", "1"}, 2, {1, 2, 8, 9, 10, 11, 12, 13, 14, 15, 16}}));

TEST_F(RunnerTest, TextReportTellsOfSplitFaces) {
  WriteFile(Path("ngons.obj"), Fixture());
  Outcome o = Run({Path("ngons.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find(": 3 faces, 17 points; 3 selected in 1 segment\n"
                       "  2 faces of more than four corners, split into 11 polygons for the host\n"),
            std::string::npos)
      << o.out;
}

// A face that passes twice through its first corner: two loops, joined at
// a point only. Its pieces fall into two regions, each flattened into its
// own plane, so the face stays bent; it counts once, and the report says so.
TEST_F(RunnerTest, AFaceInTwoRegionsCountsOnceAndIsWarnedOf) {
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 2 1 0.5\nv 2 0 0.5\nv 5 0 0\nv 6 0 0.1\nv 6 1 0\n"
      "f 1 2 3 1 4 5\nf 6 7 8\n";
  WriteFile(Path("in.obj"), text);
  Outcome o = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json report = nlohmann::json::parse(o.out);
  const nlohmann::json& run = report["runs"][0];
  ASSERT_EQ(run["regions"].size(), 3u) << o.out;
  for (const nlohmann::json& region : run["regions"]) EXPECT_EQ(region["faces"], 1) << o.out;
  EXPECT_EQ(report["totals"]["faces_flattened"], 2) << "each face once";
  EXPECT_EQ(run["faces_in_several_regions"],
            nlohmann::json::parse(R"([{"face": 0, "regions": [1, 2]}])"));

  o = Run({Path("in.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find("  warning: face 0 falls into regions 1 and 2: its pieces share no side, "
                       "so each region flattens its part into its own plane and the face may "
                       "stay bent\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("total: 3 regions, 2 faces flattened"), std::string::npos) << o.out;

  // Faces that keep to one region are not listed.
  o = Run({Path("in.obj"), "--json", "--select", "1"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(nlohmann::json::parse(o.out)["runs"][0]["faces_in_several_regions"].size(), 0u);
}

// Large faces through the runner: a star of 6000 corners with random
// radii, a spiral strip of 3000 and a face of 400 scattered corners that
// crosses itself everywhere, each in a place of its own. Each reaches the
// module as n - 2 triangles in one region, and only v lines change.
TEST_F(RunnerTest, LargeFacesSplitIntoOneRegionEach) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::string text = "# large faces\n", faces;
  int points = 0;
  auto face = [&](const std::vector<std::array<double, 2>>& xy, double dx, double tilt) {
    faces += "f";
    for (const auto& p : xy) {
      char line[96];
      std::snprintf(line, sizeof line, "v %.7f %.7f %.7f\n", p[0] + dx, p[1], tilt * p[0] + 0.5 * p[1]);
      text += line;
      faces += " " + std::to_string(++points);
    }
    faces += "\n";
  };
  const double pi = 3.14159265358979;
  std::vector<std::array<double, 2>> star, spiral, scattered;
  for (int i = 0; i < 6000; ++i) {
    const double angle = 2 * pi * i / 6000, r = 0.5 + 0.5 * unit(random);
    star.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 1500; ++k) {
      const int i = side == 0 ? k : 1499 - k;
      const double t = i / 1500.0, angle = 2 * pi * 3 * t, r = 1 + 1.2 * t + (side == 0 ? 0.2 : 0);
      spiral.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
  for (int i = 0; i < 400; ++i) scattered.push_back({unit(random), unit(random)});
  face(star, 0, 0.3);
  face(spiral, 10, -0.2);
  face(scattered, 20, 0.1);
  text += faces;
  WriteFile(Path("large.obj"), text);

  Outcome o = Run({Path("large.obj"), "--json", "-o", Path("flat.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["faces"], 3);
  EXPECT_EQ(run["split_faces"], 3);
  EXPECT_EQ(run["host_polygons"], 5998 + 2998 + 398);
  ASSERT_EQ(run["regions"].size(), 3u) << "the pieces of each face are joined by their sides";
  for (const auto& region : run["regions"]) EXPECT_EQ(region["faces"], 1);

  const std::string written = ReadFile(Path("flat.obj"));
  for (const Vector& v : VerticesOf(written))
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  const std::vector<std::string> before = Lines(text), after = Lines(written);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].compare(0, 2, "v ") == 0) continue;
    EXPECT_EQ(after[i], before[i]);
  }
}

}  // namespace
}  // namespace runner_test
