// The command computes in float: flatten-run never writes a result that is
// not finite, refuses a --matrix the command cannot invert in float, and
// warns where a region's coordinates leave the range of its arithmetic.
// The limits are the same on both variants: their float arithmetic agrees.
#include <cmath>

#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

const std::string kRunnerFolder =
    std::string(FLATTEN_RUNNER_PATH).substr(0, std::string(FLATTEN_RUNNER_PATH).rfind('/') + 1);

// A bumpy unit quad, and one near the largest float apart from it: the
// command's centre of the second overflows, so its points become NaN.
const char* const kQuadAndHugeQuad =
    "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\n"
    "v 3e38 0 0\nv 3.2e38 0 1e37\nv 3.2e38 1e37 0\nv 3e38 1e37 1e37\n"
    "f 1 2 3 4\nf 5 6 7 8\n";

struct NotFiniteCase {
  const char* what;
  std::string text;
  std::vector<std::string> args;
  std::string said;  // in the message
};

void PrintTo(const NotFiniteCase& c, std::ostream* os) { *os << c.what; }

class RunnerNotFiniteResult : public RunnerTest, public ::testing::WithParamInterface<NotFiniteCase> {};

TEST_P(RunnerNotFiniteResult, FailsNamingTheRegionAndWritesNothing) {
  const NotFiniteCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  WriteFile(Path("out.obj"), "kept\n");
  std::vector<std::string> args = {Path("in.obj"), "-o", Path("out.obj")};
  const bool page = Exists(kRunnerFolder + "report-template.html");
  if (page) args.insert(args.end(), {"--report", Path("page.html")});
  args.insert(args.end(), c.args.begin(), c.args.end());
  Outcome o = Run(args);
  EXPECT_EQ(o.exitCode, 1) << Said(o);
  EXPECT_NE(o.err.find("flatten-run: error: " + Path("in.obj") + ": the command's result is not "
                       "finite " + c.said + "; nothing was written"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "") << "no report of a result that was not written";
  EXPECT_EQ(ReadFile(Path("out.obj")), "kept\n");
  EXPECT_EQ(Listing(), "in.obj\nout.obj\n") << "no temporary file, no page";

  args.push_back("--json");
  o = Run(args);
  EXPECT_EQ(o.exitCode, 1) << Said(o);
  const nlohmann::json error = nlohmann::json::parse(o.out)["error"];
  EXPECT_EQ(error["exit_code"], 1);
  EXPECT_EQ(error["meaning"], "the module failed, or its result cannot be written");
  EXPECT_NE(error["message"].get<std::string>().find(c.said), std::string::npos) << o.out;
  EXPECT_EQ(Listing(), "in.obj\nout.obj\n");
}

INSTANTIATE_TEST_SUITE_P(
    Results, RunnerNotFiniteResult,
    ::testing::Values(
        NotFiniteCase{"coordinates near the largest float", kQuadAndHugeQuad, {},
                      "in region 2 (seed face 1): point 4 became (nan, nan, nan) (4 points are "
                      "not finite)"},
        NotFiniteCase{"a matrix that carries the points beyond float",
                      "v 0 0 0\nv 1e36 0 1e35\nv 1e36 1e36 0\nv 0 1e36 1e35\nf 1 2 3 4\n",
                      {"--matrix", "0", "0", "0", "1000", "0", "0", "0", "1000", "0", "0", "0",
                       "1000"},
                      "in region 1 (seed face 0): point 0 became (nan, nan, nan) (4 points are "
                      "not finite)"}));

// A uniform scale s gives the determinant s^3, which the command's float
// inverse needs as a normal float: s from 2^-42 to about 6.98e12. Both ends
// flatten correctly.
TEST_F(RunnerTest, MatricesAtTheEndsOfTheFloatRangeFlatten) {
  WriteFile(Path("in.obj"), "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\nf 1 2 3 4\n");
  for (const char* scale : {"2.2737368e-13", "6.98e12"}) {
    Outcome o = Run({Path("in.obj"), "--json", "-o", Path("out.obj"), "--matrix", "0", "0", "0",
                     scale, "0", "0", "0", scale, "0", "0", "0", scale});
    ASSERT_EQ(o.exitCode, 0) << scale << "\n" << Said(o);
    const nlohmann::json region = nlohmann::json::parse(o.out)["runs"][0]["regions"][0];
    EXPECT_EQ(region["points_moved"], 4) << scale;
    const double before = region["max_distance_before"];
    EXPECT_NEAR(before, 0.05 * std::stod(scale), 1e-6 * before) << scale;
    EXPECT_LT(region["max_distance_after"].get<double>(), 1e-5 * before) << scale;
    const std::vector<Vector> points = VerticesOf(ReadFile(Path("out.obj")));
    ASSERT_EQ(points.size(), 4u);
    for (const Vector& p : points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << scale;
  }
}

// A bumpy quad with corners at +-c in x and y, in the plane z = 0 but for
// two corners raised by c / 100.
std::string QuadAt(const std::string& c, const std::string& bump) {
  return "v -" + c + " -" + c + " 0\nv " + c + " -" + c + " " + bump + "\nv " + c + " " + c +
         " 0\nv -" + c + " " + c + " " + bump + "\nf 1 2 3 4\n";
}

struct RangeCase {
  const char* what;
  std::string text;
  std::vector<std::string> args;
  bool overflow, underflow;
  double size;  // half the quad's side in world space
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.what; }

class RunnerFloatRange : public RunnerTest, public ::testing::WithParamInterface<RangeCase> {};

// Within the range the quad comes out flat and whole; beyond it the
// command's plane is its default one, which makes the quad a line, and the
// report says why.
TEST_P(RunnerFloatRange, WarnsWhereSquaredDiagonalsLeaveFloat) {
  const RangeCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  std::vector<std::string> args = {Path("in.obj"), "--json", "-o", Path("out.obj")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Outcome o = Run(args);
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json region = nlohmann::json::parse(o.out)["runs"][0]["regions"][0];
  EXPECT_EQ(region["squared_diagonal_overflow"], c.overflow) << region.dump();
  EXPECT_EQ(region["squared_diagonal_underflow"], c.underflow) << region.dump();
  const std::vector<Vector> points = VerticesOf(ReadFile(Path("out.obj")));
  ASSERT_EQ(points.size(), 4u);
  // Object space is world space divided by the matrix's uniform scale.
  const double scale = c.args.empty() ? 1.0 : std::stod(c.args[4]);
  const double ySpan = std::fabs(double(points[2].y) - points[0].y) * scale;
  if (c.overflow || c.underflow) {
    EXPECT_LT(ySpan, 1e-6 * c.size) << "collapsed onto the default plane";
  } else {
    EXPECT_NEAR(ySpan, 2 * c.size, 1e-3 * c.size) << "the quad keeps its extent";
    EXPECT_LT(region["max_distance_after"].get<double>(),
              1e-5 * region["max_distance_before"].get<double>());
  }

  args.erase(args.begin() + 1);  // the text report
  o = Run(args);
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const bool overflowSaid =
      o.out.find(
          "warning: region 1's coordinates are too large for the command's float "
          "arithmetic: a diagonal's squared length overflows float (diagonals longer than "
          "about 1.8e19)") != std::string::npos;
  const bool underflowSaid =
      o.out.find(
          "warning: region 1's coordinates are too small for the command's float "
          "arithmetic: a diagonal's squared length rounds to 0 in float (diagonals shorter "
          "than about 2.6e-23)") != std::string::npos;
  EXPECT_EQ(overflowSaid, c.overflow) << o.out;
  EXPECT_EQ(underflowSaid, c.underflow) << o.out;
}

const std::vector<std::string> kScale1e6 = {"--matrix", "0",   "0", "0", "1e6", "0",  "0",
                                            "0",        "1e6", "0", "0", "0",   "1e6"};

INSTANTIATE_TEST_SUITE_P(
    Corners, RunnerFloatRange,
    ::testing::Values(RangeCase{"at 1e17", QuadAt("1e17", "1e15"), {}, false, false, 1e17},
                      RangeCase{"at 1e19", QuadAt("1e19", "1e17"), {}, true, false, 1e19},
                      RangeCase{"at 1e13, in world space 1e19", QuadAt("1e13", "1e11"), kScale1e6,
                                true, false, 1e19},
                      RangeCase{"at 1e-20", QuadAt("1e-20", "1e-22"), {}, false, false, 1e-20},
                      RangeCase{"at 1e-24", QuadAt("1e-24", "1e-26"), {}, false, true, 1e-24}));

}  // namespace
}  // namespace runner_test
