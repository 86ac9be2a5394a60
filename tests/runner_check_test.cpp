// flatten-run --check TOL through the real binary: a run that writes no mesh
// and ends with 0 when every selected face and every region is within TOL,
// 3 when any is beyond it (listing which and where), and lets every error
// (1, 2, 4) take precedence.
#include "tests/support/runner_fixture.h"
#include "tests/support/runner_shell.h"

namespace {

using test_support::Outcome;
using test_support::ReadFile;
using test_support::RunnerTest;
using test_support::RunShell;
using test_support::Said;
using test_support::WriteFile;

// A quad twisted symmetrically, corners 0.25 above and below z = 0: its
// corners lie 0.25 from their plane, and flattening moves each by 0.25,
// both exactly. Then a flat triangle apart from it, in the group "flat".
const char* const kTwist =
    "# a twisted quad and a flat triangle\n"
    "g twisted\nusemtl steel\n"
    "v 0 0 0.25\nv 1 0 -0.25\nv 1 1 0.25\nv 0 1 -0.25\n"
    "f 1 2 3 4\n"
    "g flat\n"
    "v 5 0 0\nv 6 0 0\nv 5 1 0\n"
    "f 5 6 7\n";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct UsageCase {
  std::vector<std::string> args;
  std::string said;
};

class RunnerCheckUsage : public RunnerTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(RunnerCheckUsage, IsAUsageErrorBeforeAnyWork) {
  const UsageCase& c = GetParam();
  WriteFile(Path("in.obj"), kTwist);
  std::vector<std::string> args = {Path("in.obj")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = Run(args);
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_TRUE(Has(o.err, "flatten-run: error: " + c.said)) << Said(o);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(Listing(), "in.obj\n") << "nothing written";
}

const std::string kLength = "; TOL is a length in world units (after --matrix), greater than 0";

INSTANTIATE_TEST_SUITE_P(
    Tolerances, RunnerCheckUsage,
    ::testing::Values(
        UsageCase{{"--check", "0"}, "--check: '0' is not greater than 0" + kLength},
        UsageCase{{"--check", "-0"}, "--check: '-0' is not greater than 0"},
        UsageCase{{"--check", "-0.001"}, "--check: '-0.001' is not greater than 0"},
        UsageCase{{"--check", "nan"}, "--check: 'nan' is not a finite number"},
        UsageCase{{"--check", "inf"}, "--check: 'inf' is not a finite number"},
        UsageCase{{"--check", "1e400"}, "--check: '1e400' is beyond the range of double precision"},
        UsageCase{{"--check", "1e-400"}, "--check: '1e-400' is beyond the range of double precision"},
        UsageCase{{"--check", "1mm"}, "--check: '1mm' is not a number"},
        UsageCase{{"--check", "0x10"}, "--check: '0x10' is not a number"},
        UsageCase{{"--check", "1,5"}, "--check: '1,5' is not a number"},
        UsageCase{{"--check", ""}, "--check: '' is not a number"},
        UsageCase{{"--check"}, "--check"},
        UsageCase{{"--check", "0.1", "-o", "out.obj"},
                  "--check writes no mesh: it tells whether the faces are flat within TOL and "
                  "leaves the file as it is; drop -o 'out.obj', or flatten without --check"}));

TEST_F(RunnerTest, CheckUsageErrorsAnswerInJsonWhenAsked) {
  const Outcome o = Run({Path("in.obj"), "--json", "--check", "0.1", "-o", Path("in.obj")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_TRUE(Has(o.out, "\"exit_code\": 2")) << Said(o);
  EXPECT_TRUE(Has(o.out, "--check writes no mesh")) << Said(o);
}

TEST_F(RunnerTest, CheckPassesAtTheToleranceAndFailsJustBelowIt) {
  WriteFile(Path("in.obj"), kTwist);
  // Within: up to and including TOL.
  Outcome o = Run({Path("in.obj"), "--check", "0.25"});
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_TRUE(Has(o.out, "  check: 2 faces and 2 regions within 0.25\n")) << Said(o);

  o = Run({Path("in.obj"), "--check", "0.2499"});
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  EXPECT_TRUE(Has(o.out, "  check: beyond 0.2499: 1 of 2 faces, 1 of 2 regions\n")) << Said(o);
  EXPECT_TRUE(Has(o.out, "  face 0 (line 8; group twisted; material steel): corners up to 0.25 "
                         "from their plane, diagonals 0.5 apart\n"))
      << Said(o);
  EXPECT_TRUE(Has(o.out, "  region 1 (seed face 0): the command moved a point by 0.25; its "
                         "points lie within 0.25 of their plane\n"))
      << Said(o);
  EXPECT_FALSE(Has(o.out, "face 1")) << "the flat triangle is within" << Said(o);
  EXPECT_EQ(ReadFile(Path("in.obj")), kTwist) << "the input is left alone";
  EXPECT_EQ(Listing(), "in.obj\n") << "no mesh written";
}

TEST_F(RunnerTest, CheckMeasuresTheSelectionInWorldUnits) {
  WriteFile(Path("in.obj"), kTwist);
  // The flat triangle alone: its region too.
  Outcome o = Run({Path("in.obj"), "--check", "1e-9", "--select", "group:flat"});
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_TRUE(Has(o.out, "  check: 1 face and 1 region within 1e-09\n")) << Said(o);

  // Scaled by 2: the twist is 0.5 from its plane in world units.
  const std::vector<std::string> scaled = {"--matrix", "0", "0", "0", "2", "0", "0",
                                           "0",        "2", "0", "0", "0", "2"};
  std::vector<std::string> args = {Path("in.obj"), "--check", "0.4", "--select", "0"};
  args.insert(args.end(), scaled.begin(), scaled.end());
  o = Run(args);
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  EXPECT_TRUE(Has(o.out, "  check: beyond 0.4: 1 of 1 face, 1 of 1 region\n")) << Said(o);
  EXPECT_TRUE(Has(o.out, "corners up to 0.5 from their plane, diagonals 1 apart")) << Said(o);
  EXPECT_TRUE(Has(o.out, "the command moved a point by 0.5;")) << Said(o);
}

TEST_F(RunnerTest, CheckRunsOnTheDemoWithoutInput) {
  Outcome o = Run({"--check", "1"});
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_TRUE(Has(o.out, "  check: 30 faces and 1 region within 1\n")) << Said(o);
  o = Run({"--check", "0.01"});
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  // Each run is checked in its own world space.
  const size_t tilted = o.out.find("demo grid, object tilted 30 degrees about x and moved:");
  ASSERT_NE(tilted, std::string::npos) << Said(o);
  EXPECT_TRUE(Has(o.out.substr(0, tilted), "  check: beyond 0.01: ")) << Said(o);
  EXPECT_TRUE(Has(o.out.substr(tilted), "  check: beyond 0.01: ")) << Said(o);
  o = Run({"--check", "0.01", "-q"});
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  EXPECT_EQ(o.out + o.err, "");
}

TEST_F(RunnerTest, CheckLeavesTheExitCodeToErrors) {
  WriteFile(Path("in.obj"), kTwist);
  // Every face is beyond 1e-9 here; the errors still decide.
  Outcome o = Run({Path("missing.obj"), "--check", "1e-9"});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  o = Run({Path("in.obj"), "--check", "1e-9", "--module", Path("in.obj")});
  EXPECT_EQ(o.exitCode, 1) << Said(o);
  o = Run({Path("in.obj"), "--check", "1e-9", "--report", Path("no/such/folder/page.html")});
  EXPECT_EQ(o.exitCode, 4) << Said(o);
  o = RunShell(dir_, "\"$R\" in.obj --check 1e-9 > /dev/full");
  EXPECT_EQ(o.exitCode, 4) << Said(o);
  EXPECT_TRUE(Has(o.err, "cannot write the text report to standard output")) << Said(o);
}

}  // namespace
