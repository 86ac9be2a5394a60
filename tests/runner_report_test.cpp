// What flatten-run reports: per region the faces, the points moved and the
// flatness before and after, totals and times; as text or as JSON. Without
// an input it runs its demo.
#include <array>
#include <cctype>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

TEST_F(RunnerTest, DemoReportAsJson) {
  Outcome o = Run({"--json", "--check-undo"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(o.err, "");
  nlohmann::json report = nlohmann::json::parse(o.out);  // throws when it is no JSON
  EXPECT_EQ(report["schema"], 2);
  EXPECT_TRUE(report["input"].is_null());
  EXPECT_TRUE(report["output"].is_null());
  EXPECT_EQ(report["module"], FLATTEN_MODULE_PATH) << "flatten.so beside the runner by default";
  ASSERT_EQ(report["runs"].size(), 2u) << o.out;
  int64_t moved = 0;
  for (const nlohmann::json& run : report["runs"]) {
    ASSERT_EQ(run["regions"].size(), 1u) << run.dump();
    const nlohmann::json& region = run["regions"][0];
    EXPECT_EQ(region["faces"], run["selected"]);
    EXPECT_GT(region["points_moved"].get<int64_t>(), 0);
    EXPECT_LE(region["points_moved"], region["points"]);
    EXPECT_GT(region["max_distance_before"].get<double>(), 0.05) << "the demo grid is bumpy";
    EXPECT_LT(region["max_distance_after"].get<double>(), 1e-5) << "and comes out flat";
    EXPECT_TRUE(run["undo_checked"].get<bool>());
    EXPECT_EQ(run["matrix"].size(), 12u);
    moved += region["points_moved"].get<int64_t>();
  }
  EXPECT_NE(report["runs"][1]["matrix"], report["runs"][0]["matrix"]) << "the second run is tilted";
  EXPECT_EQ(report["totals"]["regions"], 2);
  EXPECT_EQ(report["totals"]["points_moved"], moved);
  for (const char* time : {"load", "module_start", "execute", "neighbour_build"})
    EXPECT_GE(report["times_ms"][time].get<double>(), 0.0) << time;
  EXPECT_TRUE(report["times_ms"]["write"].is_null()) << "nothing was written";
}

// Execute's time is split into whose it is: the module's own and the
// stand-in host's services (each wrapped cell reached), with the runner's
// labelling beside it; the page faults likewise. The parts add up.
TEST_F(RunnerTest, ExecuteTimeSplitsIntoModuleAndHost) {
  Outcome o = Run({"--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json report = nlohmann::json::parse(o.out);
  const nlohmann::json& t = report["times_ms"];
  for (const char* service : {"neighbour_build", "undo_snapshot", "write_checks", "neighbour_free",
                              "region_labels"})
    EXPECT_GT(t[service].get<double>(), 0.0) << service << " was not timed: " << t.dump();
  const double services = t["neighbour_build"].get<double>() + t["undo_snapshot"].get<double>() +
                          t["write_checks"].get<double>() + t["neighbour_free"].get<double>();
  EXPECT_NEAR(t["host_services"].get<double>(), services, 1e-9 * services + 1e-9) << t.dump();
  EXPECT_NEAR(t["module_own"].get<double>() + t["host_services"].get<double>(),
              t["execute"].get<double>(), 1e-9 * t["execute"].get<double>() + 1e-9)
      << t.dump();
  EXPECT_GT(t["module_own"].get<double>(), 0.0) << t.dump();

  const nlohmann::json& f = report["page_faults"];
  for (const char* part : {"whole_run", "execute", "module_own", "host_services", "region_labels"})
    EXPECT_GE(f[part].get<int64_t>(), 0) << part << ": " << f.dump();
  EXPECT_EQ(f["module_own"].get<int64_t>() + f["host_services"].get<int64_t>(),
            f["execute"].get<int64_t>()) << f.dump();
  EXPECT_GE(f["whole_run"].get<int64_t>(),
            f["execute"].get<int64_t>() + f["region_labels"].get<int64_t>()) << f.dump();
  EXPECT_GT(f["whole_run"].get<int64_t>(), 0) << "a process starts by touching pages";

  Outcome text = Run({});
  ASSERT_EQ(text.exitCode, 0) << Said(text);
  for (const char* fragment : {"within Execute: the module ", "the stand-in host ",
                               "undo snapshot ", "write checks ", "the runner's region labels ",
                               "page faults: "})
    EXPECT_NE(text.out.find(fragment), std::string::npos) << fragment << "\n" << text.out;
}

TEST_F(RunnerTest, TextReportListsRegionsAndTotals) {
  // Two separate patches of a 4x1 strip: polygons 0 and 2-3.
  WriteFile(Path("strip.obj"),
            "v 0 0 0\nv 1 0 0.1\nv 2 0 0\nv 3 0 0.1\nv 4 0 0\n"
            "v 0 1 0.1\nv 1 1 0\nv 2 1 0.1\nv 3 1 0\nv 4 1 0.1\n"
            "f 1 2 7 6\nf 2 3 8 7\nf 3 4 9 8\nf 4 5 10 9\n");
  Outcome o = Run({Path("strip.obj"), "--select", "0,2-3", "--check-undo", "-o", Path("out.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(o.err, "") << "no progress when stderr is no terminal";
  for (const std::string& fragment :
       {Path("strip.obj") + ": 4 faces, 10 points; 3 selected in 2 segments",
        std::string("region"), std::string("undo checked: every point came back bit for bit"),
        std::string("total: 2 regions, 3 faces flattened"), std::string("write "),
        "wrote " + Path("out.obj")})
    EXPECT_NE(o.out.find(fragment), std::string::npos) << "expected \"" << fragment << "\" in\n"
                                                       << o.out;
}

// A note on every region of a large mesh would bury the text report: it
// shows the first ten and counts the rest; --json lists every one.
TEST_F(RunnerTest, TextReportCapsTheNotesOnRegions) {
  // 25 separate quads too large for the command's float arithmetic: a
  // warning on each region.
  std::string text;
  for (int q = 0; q < 25; ++q) {
    const std::string x0 = std::to_string(4 * q) + "e19", x1 = std::to_string(4 * q + 2) + "e19";
    text += "v " + x0 + " 0 0\nv " + x1 + " 0 1e17\nv " + x1 + " 2e19 0\nv " + x0 + " 2e19 1e17\n";
  }
  for (int q = 0; q < 25; ++q) {
    const int a = 4 * q + 1;
    text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 2) +
            " " + std::to_string(a + 3) + "\n";
  }
  WriteFile(Path("large.obj"), text);
  Outcome json = Run({Path("large.obj"), "--json"});
  ASSERT_EQ(json.exitCode, 0) << Said(json);
  const nlohmann::json run = nlohmann::json::parse(json.out)["runs"][0];
  ASSERT_EQ(run["regions"].size(), 25u);
  size_t regionNotes = 0;
  for (const nlohmann::json& note : run["notes"])
    if (note.get<std::string>().find("region ") != std::string::npos) ++regionNotes;
  ASSERT_GE(regionNotes, 25u) << "a warning on every region: " << run["notes"].dump();

  Outcome o = Run({Path("large.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  size_t shown = 0;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  warning: region ", 0) == 0 ||
        (line.rfind("  region ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[9]))))
      ++shown;
  EXPECT_EQ(shown, 10u) << o.out;
  EXPECT_NE(o.out.find("  ... and " + std::to_string(regionNotes - 10) +
                       " more notes on regions (--json lists every one)\n"),
            std::string::npos)
      << o.out;
}

TEST_F(RunnerTest, QuietPrintsNothing) {
  Outcome o = Run({"-q"});
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(o.out + o.err, "");
}

TEST_F(RunnerTest, HelpAndVersion) {
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0) << Said(help);
  const std::string usage = "Usage: flatten-run [options] [INPUT.obj]\n";
  EXPECT_EQ(help.out.compare(0, usage.size(), usage), 0) << help.out;
  for (const char* option : {"--output", "--select", "--matrix", "--module", "--json",
                             "--check-undo", "--quiet", "--version", "Exit codes"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  Outcome version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0) << Said(version);
  EXPECT_EQ(version.out.compare(0, 12, "flatten-run "), 0) << version.out;
}

// The runner's --help text is the one source of its options; the README
// shows it verbatim, and this keeps the two from drifting apart.
TEST_F(RunnerTest, ReadmeShowsTheHelpVerbatim) {
  Outcome help = Run({"--help"});
  ASSERT_EQ(help.exitCode, 0) << Said(help);
  const std::string readme = ReadFile(FLATTEN_SOURCE_DIR "/README.md");
  const std::string opening = "```\n$ build/x64/flatten-run --help\n";
  const size_t start = readme.find(opening);
  ASSERT_NE(start, std::string::npos) << "README.md has no block showing flatten-run --help";
  const size_t from = start + opening.size();
  const size_t end = readme.find("```\n", from);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(from, end - from), help.out)
      << "README.md's copy of flatten-run --help differs from the runner's; paste the runner's";
}

}  // namespace
}  // namespace runner_test

namespace runner_test {
namespace {

// Two quads that share one corner (point 2, 0-based) and no side: two
// regions, and the second flattens the shared point again, off the first
// one's plane.
//        6---5
//        | B |  (B is steep)
//   3----2---4
//   | A  |
//   0----1
const char* const kCornerShared =
    "v 0 0 0.05\nv 1 0 -0.05\nv 1 1 0.05\nv 0 1 -0.05\n"
    "v 2 1 0.9\nv 2 2 0.1\nv 1 2 1.1\n"
    "f 1 2 3 4\nf 3 5 6 7\n";

TEST_F(RunnerTest, APointFlattenedAgainByALaterRegionLeavesTheEarlierOneFlat) {
  WriteFile(Path("in.obj"), kCornerShared);
  Outcome o = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  ASSERT_EQ(run["regions"].size(), 2u) << o.out;
  const nlohmann::json& first = run["regions"][0];
  EXPECT_EQ(first["points_moved_later"], 1);
  EXPECT_LT(first["max_distance_after"].get<double>(), 1e-6)
      << "measured on the points this region left as they are";
  EXPECT_GT(first["max_distance_before"].get<double>(), 0.04);
  EXPECT_EQ(run["regions"][1]["points_moved_later"], 0);
  EXPECT_EQ(run["points_moved"], 7) << "distinct points: the shared one counts once";
  EXPECT_EQ(first["points_moved"].get<int>() + run["regions"][1]["points_moved"].get<int>(), 8);
  EXPECT_EQ(nlohmann::json::parse(o.out)["totals"]["points_moved"], 7);

  o = Run({Path("in.obj")});
  EXPECT_NE(o.out.find("  region 1: 1 of its points was flattened again by a later region; its "
                       "distance after is that of its other 3 points\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("total: 2 regions, 2 faces flattened, 7 points moved"), std::string::npos)
      << o.out;
}

// Noisy tiles in a checkerboard, touching at corners only: every tile is
// a region of its own, and most receive a corner an earlier tile moved.
std::string Checkerboard(int n) {
  std::string text;
  char line[64];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      std::snprintf(line, sizeof line, "v %d %d %.3f\n", i, j, 0.01 * ((i * 7 + j * 13) % 11 - 5));
      text += line;
    }
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j)
      if ((i + j) % 2 == 0) {
        const int a = i * n + j + 1;
        text += "f " + std::to_string(a) + " " + std::to_string(a + n) + " " +
                std::to_string(a + n + 1) + " " + std::to_string(a + 1) + "\n";
      }
  return text;
}

TEST_F(RunnerTest, ATileThatReceivedMovedCornersIsNotTakenForCancellingNormals) {
  // Measured against the file's positions, a tile's moves added those of
  // the tiles before it at its corners, and tiles whose own points happen
  // to lie near a plane were warned that their normals cancel by their
  // shape, at normal agreement 1.
  WriteFile(Path("in.obj"), Checkerboard(16));
  Outcome o = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json regions = nlohmann::json::parse(o.out)["runs"][0]["regions"];
  ASSERT_EQ(regions.size(), 113u);
  for (size_t r = 0; r < regions.size(); ++r) {
    EXPECT_GT(regions[r]["normal_agreement"].get<double>(), 0.999) << r;
    EXPECT_EQ(regions[r]["normals_cancel_by_shape"], false) << "region " << r + 1 << " "
                                                            << regions[r].dump();
  }
  o = Run({Path("in.obj")});
  EXPECT_EQ(o.out.find("cancel"), std::string::npos) << o.out;
}

// A face whose corners are one point (or lie on one line) has no normal:
// named as degenerate, not as a closed surface whose normals cancel.
TEST_F(RunnerTest, ADegenerateFaceIsNamedAsSuch) {
  WriteFile(Path("in.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 2 0\nf 1 1 1\nf 2 2 2 2\nf 4 1 4\n");
  Outcome o = Run({Path("in.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  for (int region = 1; region <= 3; ++region)
    EXPECT_NE(o.out.find("warning: region " + std::to_string(region) +
                         "'s faces are degenerate: the corners of each are one point or lie on "
                         "one line, so they have no normal and the region no plane"),
              std::string::npos)
        << region << "\n" << o.out;
  EXPECT_EQ(o.out.find("closed surface"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("cancel"), std::string::npos) << o.out;
  o = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json report = nlohmann::json::parse(o.out);
  for (const nlohmann::json& region : report["runs"][0]["regions"])
    EXPECT_EQ(region["normals_cancel_by_shape"], false) << region.dump();
}

// Counts of one thing take the singular, in every list that is cut short
// and in every note.
TEST_F(RunnerTest, CountedNounsAgree) {
  // 41 separate noisy triangles: one region more than the table lists,
  // one face and one region more than --check lists.
  std::string many;
  for (int i = 0; i < 41; ++i) {
    const std::string x = std::to_string(3 * i);
    many += "v " + x + " 0 0.01\nv " + x + ".5 0 -0.02\nv " + x + " 1 0.03\nv " + x + ".5 1 0.05\n";
    const std::string a = std::to_string(4 * i + 1), b = std::to_string(4 * i + 2),
                      c = std::to_string(4 * i + 4), d = std::to_string(4 * i + 3);
    many += "f " + a + " " + b + " " + c + " " + d + "\n";
  }
  for (int k = 0; k < 11; ++k) many += "unknown" + std::to_string(k) + " 1\n";
  WriteFile(Path("many.obj"), many);
  Outcome o = Run({Path("many.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find("  ... and 1 more region (--json lists every region)\n"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(" and 1 more kind (--json lists every kind)"), std::string::npos) << o.out;
  o = Run({Path("many.obj"), "--check", "0.001"});
  ASSERT_EQ(o.exitCode, 3) << Said(o);
  EXPECT_NE(o.out.find("  ... and 31 more faces beyond 0.001"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  ... and 31 more regions beyond 0.001"), std::string::npos) << o.out;
  // A triangle two of whose corners later regions flatten again.
  WriteFile(Path("shared.obj"), "v 0 0 0\nv 1 0 0.1\nv 0 1 0\n"
                                "v 2 0 0\nv 2 1 0.3\nv 1 -1 0.2\nv 0 2 0.1\nv -1 2 0.4\n"
                                "f 1 2 3\nf 2 4 5 6\nf 3 7 8\n");
  o = Run({Path("shared.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find("region 1: 2 of its points were flattened again by a later region; its "
                       "distance after is that of its other 1 point\n"),
            std::string::npos)
      << o.out;
}

struct PlaneCase {
  const char* what;
  std::string text;
  bool poor;
  std::string said;  // in the text report when poor
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.what; }

// Thin triangles fanning out from the origin, each corner a millionth off
// the line: their normals are rounding.
std::string SliverFan() {
  std::string text = "v 0 0 0\n";
  for (int k = 1; k <= 12; ++k)
    text += "v " + std::to_string(k) + " " + (k % 2 ? "0.000001" : "-0.000001") + " " +
            (k % 3 ? "0.000001" : "0") + "\n";
  for (int k = 2; k <= 12; ++k)
    text += "f 1 " + std::to_string(k) + " " + std::to_string(k + 1) + "\n";
  return text;
}

class RunnerPlaneWarning : public RunnerTest, public ::testing::WithParamInterface<PlaneCase> {};

TEST_P(RunnerPlaneWarning, FlagsPlanesThatRoundingDecides) {
  const PlaneCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  Outcome o = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json report = nlohmann::json::parse(o.out);
  const nlohmann::json& region = report["runs"][0]["regions"][0];
  EXPECT_EQ(region["poorly_determined_plane"], c.poor) << region.dump();
  const double bound = region["plane_turn_bound_degrees"];
  if (c.poor)
    EXPECT_GT(bound, 1.0);
  else
    EXPECT_LT(bound, 0.001);
  o = Run({Path("in.obj")});
  const bool warned = o.out.find("warning: region 1's plane is poorly determined") != std::string::npos;
  EXPECT_EQ(warned, c.poor) << o.out;
  if (c.poor) {
    EXPECT_NE(o.out.find(c.said), std::string::npos) << o.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, RunnerPlaneWarning,
    ::testing::Values(
        PlaneCase{"a closed box",
                  "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                  "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                  "f 4 3 2 1\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n",
                  true, "rounding alone can turn it by up to 90 degrees (normal agreement 0: its "
                        "polygons' normals nearly cancel, as on a closed surface)"},
        PlaneCase{"a fan of slivers", SliverFan(), true, "rounding alone can turn it"},
        PlaneCase{"a noisy strip",
                  "v 0 0 0.02\nv 1 0 -0.03\nv 2 0 0.01\nv 0 1 -0.02\nv 1 1 0.04\nv 2 1 -0.01\n"
                  "f 1 2 5 4\nf 2 3 6 5\n",
                  false, ""},
        PlaneCase{"half a box: three sides meeting at a corner",
                  "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\n"
                  "f 1 4 3 2\nf 1 2 6 5\nf 1 5 7 4\n",
                  false, ""}));

// Shapes whose polygons' normals cancel, or do not, by their shape alone:
// rounding decides nothing in any of them.
std::string Obj(const std::vector<std::array<double, 3>>& points,
                const std::vector<std::vector<int>>& faces) {
  std::string text;
  char line[96];
  for (const auto& p : points) {
    std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
    text += line;
  }
  for (const std::vector<int>& face : faces) {
    text += "f";
    for (int corner : face) text += " " + std::to_string(corner);
    text += "\n";
  }
  return text;
}

// A ring of 24 quads around the z axis, over the given share of a turn.
std::string Tube(double share) {
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<int>> faces;
  for (int i = 0; i <= 24; ++i) {
    const double a = 2 * 3.14159265358979 * share * i / 24;
    points.push_back({std::cos(a), std::sin(a), 0});
    points.push_back({std::cos(a), std::sin(a), 1});
    if (i > 0) faces.push_back({2 * i - 1, 2 * i + 1, 2 * i + 2, 2 * i});
  }
  return Obj(points, faces);
}

// A cone of 24 triangles whose sides rise at the given angle from its axis.
std::string Cone(double degrees) {
  std::vector<std::array<double, 3>> points = {
      {0, 0, 1 / std::tan(degrees * 3.14159265358979 / 180)}};
  std::vector<std::vector<int>> faces;
  for (int i = 0; i < 24; ++i) {
    const double a = 2 * 3.14159265358979 * i / 24;
    points.push_back({std::cos(a), std::sin(a), 0});
    faces.push_back({1, 2 + i, 2 + (i + 1) % 24});
  }
  return Obj(points, faces);
}

// A sheet of m quads folded back under itself into n quads.
std::string Pleat(int m, int n) {
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<int>> faces;
  for (int i = 0; i <= m; ++i)
    points.push_back({double(i), 0, 0.05}), points.push_back({double(i), 1, 0.05});
  for (int i = 0; i < m; ++i) faces.push_back({2 * i + 1, 2 * i + 3, 2 * i + 4, 2 * i + 2});
  const int under = int(points.size());
  for (int i = 0; i <= n; ++i)
    points.push_back({double(i), 0, 0}), points.push_back({double(i), 1, 0});
  for (int i = 0; i < n; ++i)
    faces.push_back({under + 2 * i + 1, under + 2 * i + 2, under + 2 * i + 4, under + 2 * i + 3});
  faces.push_back({2, 1, under + 1, under + 2});  // the fold
  return Obj(points, faces);
}

struct CancelCase {
  const char* what;
  std::string text;
  bool cancel;
  std::string said;  // the warning, after "warning: region 1's polygons' normals "
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.what; }

class RunnerCancellingNormals : public RunnerTest,
                                public ::testing::WithParamInterface<CancelCase> {};

TEST_P(RunnerCancellingNormals, AreWarnedOf) {
  const CancelCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  Outcome o = Run({Path("in.obj"), "--json", "-o", Path("out.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json region = nlohmann::json::parse(o.out)["runs"][0]["regions"][0];
  EXPECT_EQ(region["normals_cancel_by_shape"], c.cancel) << region.dump();
  // The distance moved is the runner's own measure of what was written.
  const std::vector<Vector> before = VerticesOf(c.text),
                            after = VerticesOf(ReadFile(Path("out.obj")));
  ASSERT_EQ(after.size(), before.size());
  double moved = 0;
  for (size_t i = 0; i < before.size(); ++i)
    moved = std::max(moved,
                     std::hypot(double(after[i].x) - before[i].x, double(after[i].y) - before[i].y,
                                double(after[i].z) - before[i].z));
  EXPECT_DOUBLE_EQ(region["max_distance_moved"].get<double>(), moved);

  o = Run({Path("in.obj")});
  const std::string warning = "warning: region 1's polygons' normals ";
  EXPECT_EQ(o.out.find(warning) != std::string::npos, c.cancel) << o.out;
  if (c.cancel) {
    EXPECT_NE(o.out.find(warning + c.said), std::string::npos) << o.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RunnerCancellingNormals,
    ::testing::Values(
        // A self-crossing face near z = 0 whose lobes face opposite ways; its
        // plane came out tilted by some 35 degrees, with no warning.
        CancelCase{"a bow-tie face",
                   "v -1 -1 0.004\nv 1 1 -0.01\nv 1 0 0.012\nv 1 -1 -0.003\nv -1 1 0.009\n"
                   "v -1 0 -0.011\nf 1 2 3 4 5 6\n",
                   true,
                   "cancel or stand on edge by their shape (normal agreement 0.352): its plane "
                   "misses the plane its points lie near, and points moved up to 0.826 where they "
                   "lie within 0.0123 of a plane"},
        CancelCase{"a bow-tie quad",
                   "v 0 0 0.002\nv 1 1 -0.003\nv 1 0 0.001\nv 0 1 -0.002\nf 1 2 3 4\n", true,
                   "cancel or stand on edge by their shape (normal agreement 1)"},
        CancelCase{"a sheet folded back under itself", Pleat(5, 5), true,
                   "cancel by their shape (normal agreement 0.0909, below 0.1): its plane is "
                   "perpendicular to what is left of their sum"},
        CancelCase{"a closed tube", Tube(1.0), true, "cancel by their shape (normal agreement "},
        CancelCase{"nine tenths of a tube", Tube(0.9), false, ""},
        CancelCase{"a sharp cone", Cone(10), false, ""},
        CancelCase{"an open box",
                   "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                   "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                   "f 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n",
                   false, ""},
        CancelCase{"a noisy strip",
                   "v 0 0 0.02\nv 1 0 -0.03\nv 2 0 0.01\nv 0 1 -0.02\nv 1 1 0.04\n"
                   "v 2 1 -0.01\nf 1 2 5 4\nf 2 3 6 5\n",
                   false, ""}));

struct FailureCase {
  const char* what;
  std::vector<std::string> args;  // {in} is the test's input file
  int code;
  std::string meaning;
  std::string message;  // the start of it
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class RunnerJsonFailure : public RunnerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunnerJsonFailure, IsOneJsonObject) {
  const FailureCase& c = GetParam();
  WriteFile(Path("in.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  WriteFile(Path("bad.obj"), "v 0 0 0\nf 1 2 3\n");
  // "@name" is the file name in the test's folder.
  auto expand = [&](std::string text) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_ + "/");
    return text;
  };
  std::vector<std::string> args = {"--json"};
  for (const std::string& a : c.args) args.push_back(expand(a));
  Outcome o = Run(args);
  EXPECT_EQ(o.exitCode, c.code) << Said(o);
  nlohmann::json report = nlohmann::json::parse(o.out);  // throws when it is no JSON
  ASSERT_TRUE(report.contains("error")) << o.out;
  EXPECT_EQ(report["schema"], 2);
  EXPECT_EQ(report["error"]["exit_code"], c.code);
  EXPECT_EQ(report["error"]["meaning"], c.meaning);
  const std::string message = report["error"]["message"];
  const std::string expected = expand(c.message);
  EXPECT_EQ(message.compare(0, expected.size(), expected), 0) << message;
  EXPECT_NE(o.err.find(message), std::string::npos) << "stderr says the same: " << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RunnerJsonFailure,
    ::testing::Values(
        FailureCase{"input", {"@bad.obj"}, 2, "usage or input error",
                    "@bad.obj:2: vertex index 3 is out of range"},
        FailureCase{"usage", {"@in.obj", "--select", "nine"}, 2, "usage or input error",
                    "--select 'nine': expected all"},
        FailureCase{"module", {"@in.obj", "--module", "@in.obj"}, 1,
                    "the module failed, or its result cannot be written",
                    "cannot load @in.obj"},
        FailureCase{"output", {"@in.obj", "-o", "@no/such/folder/out.obj"}, 4,
                    "the output could not be written", "cannot write '@no/such/folder/out.obj'"}));

}  // namespace
}  // namespace runner_test
