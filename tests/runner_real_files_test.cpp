// The runner on OBJ files written by other programs (tests/data/real-obj,
// see its README): what it accepts comes out flat, with only the moved
// coordinates changed and every point back after undo; some results are
// committed, for both builds to reproduce byte for byte; what it refuses
// is refused with the reason.
#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

std::string Real(const std::string& name) { return FLATTEN_SOURCE_DIR "/tests/data/real-obj/" + name; }

struct RealCase {
  const char* file;
  std::vector<std::string> options;
  const char* expected;  // committed output in expected/, or null
};

void PrintTo(const RealCase& c, std::ostream* os) {
  *os << c.file;
  for (const std::string& o : c.options) *os << " " << o;
}

class RunnerRealFile : public RunnerTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RunnerRealFile, ComesOutFlatWithOnlyCoordinatesChanged) {
  const RealCase& c = GetParam();
  const std::string input = ReadFile(Real(c.file));
  ASSERT_FALSE(input.empty()) << c.file;
  std::vector<std::string> args = {Real(c.file), "-o", Path("out.obj"), "--json", "--check-undo"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  Outcome o = Run(args);
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_TRUE(run["undo_checked"].get<bool>());
  const std::string output = ReadFile(Path("out.obj"));
  EXPECT_EQ(run["points"], VerticesOf(input).size());
  for (const nlohmann::json& region : run["regions"])
    EXPECT_LT(region["max_distance_after"].get<double>(), 1e-5) << region.dump();

  // Line by line, only v lines differ, and in them only numbers.
  const std::vector<std::string> before = Lines(input), after = Lines(output);
  ASSERT_EQ(after.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    EXPECT_EQ(before[i].compare(0, 2, "v "), 0) << "line " << i + 1 << ": " << after[i];
  }
  EXPECT_GT(changed, 0u);
  if (c.expected != nullptr) {
    EXPECT_TRUE(output == ReadFile(Real(std::string("expected/") + c.expected)))
        << "differs from the committed expected/" << c.expected;
  }

  // Nothing selected: the same bytes.
  o = Run({Real(c.file), "-o", Path("same.obj"), "--select", "none", "-q"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_TRUE(ReadFile(Path("same.obj")) == input);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunnerRealFile,
    ::testing::Values(
        RealCase{"concave_polygon.obj", {}, "concave_polygon.flat.obj"},
        RealCase{"cube_usemtl.obj",
                 {"--select", "material:mtl2", "--matrix", "1", "2", "3", "0", "0.5", "0", "-2", "0",
                  "0", "0", "0", "1"},
                 "cube_usemtl.mtl2-flat.obj"},
        RealCase{"regr_3429812.obj", {}, "regr_3429812.flat.obj"},
        RealCase{"regr_3429812.obj", {"--select", "group:triangle2"}, nullptr},
        RealCase{"box.obj", {"--select", "0-2"}, nullptr},
        RealCase{"box.obj", {}, nullptr},
        RealCase{"testmixed.obj", {}, nullptr},
        RealCase{"multiple_spaces.obj", {}, nullptr}));

TEST_F(RunnerTest, RealFilesReportWhatTheyHold) {
  // The concave face: one face, 64 triangles that all turn its way.
  Outcome o = Run({Real("concave_polygon.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["faces"], 1);
  EXPECT_EQ(run["host_polygons"], 64);
  EXPECT_NEAR(run["regions"][0]["normal_agreement"].get<double>(), 1.0, 1e-12);
  EXPECT_FALSE(run["regions"][0]["poorly_determined_plane"].get<bool>());

  // The closed box: its plane is rounding.
  o = Run({Real("box.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_TRUE(run["regions"][0]["poorly_determined_plane"].get<bool>());

  o = Run({Real("testmixed.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["faces"], 6);
  EXPECT_EQ(run["line_elements"], 6);
  EXPECT_EQ(run["point_elements"], 6);
}

TEST_F(RunnerTest, RealFilesThatAreRefused) {
  Outcome o = Run({Real("box_UTF16BE.obj")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("box_UTF16BE.obj: not a Wavefront OBJ text file (UTF-16 text, big-endian"),
            std::string::npos)
      << o.err;
  o = Run({Real("number_formats.obj")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("number_formats.obj:11: vertex coordinate '3.1+e2' is not a finite number"),
            std::string::npos)
      << o.err;
}

}  // namespace
}  // namespace runner_test
