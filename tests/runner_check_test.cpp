// flatten-run --check TOL through the real binary: a run that writes no mesh
// and ends with 0 when every selected face and every region is within TOL,
// 3 when any is beyond it (listing which and where), and lets every error
// (1, 2, 4) take precedence.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"
#include "tests/support/runner_shell.h"

namespace {

using nlohmann::json;
using test_support::Lines;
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
        UsageCase{{"--check", "1e-400"},
                  "--check: '1e-400' is not greater than 0 (it rounds to 0 in double precision)"},
        UsageCase{{"--check", "0.0000001e-99999999999"}, "--check: '0.0000001e-99999999999' is not "
                                                          "greater than 0"},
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

// --json holds the check of each run: the tolerance, the counts, and every
// face and region beyond it, where the text lists the first ten.
TEST_F(RunnerTest, CheckJsonListsEveryFaceAndRegionBeyond) {
  // Twelve twisted quads apart from each other, in the groups "a" and "b"
  // (the last six in both), the seventh also of material "m"; all in
  // smoothing group 1, which a face's whereabouts do not name.
  std::string obj = "g a\ns 1\n";
  for (int k = 0; k < 12; ++k) {
    const std::string x = std::to_string(2 * k), x1 = std::to_string(2 * k + 1);
    if (k == 6) obj += "g a b\nusemtl m\n";
    if (k == 7) obj += "usemtl\n";
    obj += "v " + x + " 0 0.25\nv " + x1 + " 0 -0.25\nv " + x1 + " 1 0.25\nv " + x + " 1 -0.25\n";
    obj += "f -4 -3 -2 -1\n";
  }
  WriteFile(Path("in.obj"), obj);
  Outcome o = Run({Path("in.obj"), "--check", "0.1"});
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  EXPECT_TRUE(Has(o.out, "  check: beyond 0.1: 12 of 12 faces, 12 of 12 regions\n")) << Said(o);
  EXPECT_TRUE(Has(o.out, "  ... and 2 more faces beyond 0.1 (--json lists every one)\n")) << Said(o);
  EXPECT_TRUE(Has(o.out, "  ... and 2 more regions beyond 0.1 (--json lists every one)\n")) << Said(o);

  o = Run({Path("in.obj"), "--check", "0.1", "--json"});
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  const json report = json::parse(o.out);
  EXPECT_EQ(report["totals"]["within_tolerance"], false);
  const json& check = report["runs"][0]["check"];
  // The notes the page shows are the text's.
  const json& notes = report["runs"][0]["notes"];
  EXPECT_NE(std::find(notes.begin(), notes.end(), "check: beyond 0.1: 12 of 12 faces, 12 of 12 regions"),
            notes.end())
      << notes.dump();
  EXPECT_EQ(check["tolerance"], 0.1);
  EXPECT_EQ(check["within_tolerance"], false);
  EXPECT_EQ(check["faces_checked"], 12);
  EXPECT_EQ(check["faces_beyond"], 12);
  EXPECT_EQ(check["regions_checked"], 12);
  EXPECT_EQ(check["regions_beyond"], 12);
  ASSERT_EQ(check["faces"].size(), 12u);
  ASSERT_EQ(check["regions"].size(), 12u);
  const std::vector<std::string> lines = Lines(obj);
  for (int k = 0; k < 12; ++k) {
    const json& f = check["faces"][size_t(k)];
    EXPECT_EQ(f["face"], k);
    EXPECT_EQ(lines.at(f["line"].get<size_t>() - 1), "f -4 -3 -2 -1\n") << f.dump();
    EXPECT_EQ(f["max_distance_before"], 0.25);
    EXPECT_EQ(f["diagonal_distance"], 0.5);
    EXPECT_EQ(f["groups"], k < 6 ? json::array({"a"}) : json::array({"a", "b"}));
    EXPECT_EQ(f["objects"], json::array());
    EXPECT_EQ(f["materials"], k == 6 ? json::array({"m"}) : json::array());
    EXPECT_EQ(f.size(), 7u) << f.dump();  // and no other list of sets
    const json& r = check["regions"][size_t(k)];
    EXPECT_EQ(r, (json{{"region", k + 1}, {"seed", k}, {"max_distance_moved", 0.25},
                       {"max_distance_before", 0.25}}));
  }

  // Within: the lists are empty; without --check there is no check.
  o = Run({Path("in.obj"), "--check", "0.25", "--json"});
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  const json within = json::parse(o.out);
  EXPECT_EQ(within["totals"]["within_tolerance"], true);
  EXPECT_EQ(within["runs"][0]["check"]["within_tolerance"], true);
  EXPECT_EQ(within["runs"][0]["check"]["faces"], json::array());
  EXPECT_EQ(within["runs"][0]["check"]["regions"], json::array());
  o = Run({Path("in.obj"), "--json"});
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  const json unchecked = json::parse(o.out);
  EXPECT_TRUE(unchecked["runs"][0]["check"].is_null());
  EXPECT_TRUE(unchecked["totals"]["within_tolerance"].is_null());
}

// The demo's faces come from no file: no line.
TEST_F(RunnerTest, CheckJsonOfTheDemoHasNoLines) {
  const Outcome o = Run({"--check", "0.01", "--json"});
  EXPECT_EQ(o.exitCode, 3) << Said(o);
  const json report = json::parse(o.out);
  for (const json& run : report["runs"]) {
    ASSERT_FALSE(run["check"]["faces"].empty()) << run["check"].dump();
    for (const json& f : run["check"]["faces"]) EXPECT_TRUE(f["line"].is_null()) << f.dump();
  }
}

// The README's example and the real files: the exit code follows the check,
// and a listed face's line is its f line, its number one --select takes.
TEST_F(RunnerTest, CheckWorksOnTheExampleAndTheRealFiles) {
  const std::string source = FLATTEN_SOURCE_DIR;
  for (const std::string file :
       {"examples/noisy_panels.obj", "tests/data/real-obj/box.obj",
        "tests/data/real-obj/concave_polygon.obj", "tests/data/real-obj/cube_usemtl.obj",
        "tests/data/real-obj/multiple_spaces.obj", "tests/data/real-obj/regr_3429812.obj",
        "tests/data/real-obj/testmixed.obj"})
    for (const char* tolerance : {"1e-6", "0.01", "1"}) {
      SCOPED_TRACE(file + " --check " + tolerance);
      const std::string path = source + "/" + file;
      const Outcome o = Run({path, "--check", tolerance, "--json"});
      ASSERT_TRUE(o.exitCode == 0 || o.exitCode == 3) << Said(o);
      const json report = json::parse(o.out);
      const json& check = report["runs"][0]["check"];
      EXPECT_EQ(o.exitCode == 0, check["within_tolerance"].get<bool>());
      EXPECT_EQ(check["faces_checked"], report["runs"][0]["faces"]);
      const std::vector<std::string> lines = Lines(ReadFile(path));
      for (const json& f : check["faces"]) {
        EXPECT_GT(f["max_distance_before"].get<double>(), std::stod(tolerance));
        const std::string& line = lines.at(f["line"].get<size_t>() - 1);
        EXPECT_EQ(line.compare(0, 2, "f "), 0) << f.dump() << ": " << line;
        // The face number selects that face alone.
        const Outcome alone =
            Run({path, "--check", tolerance, "--json", "--select", std::to_string(f["face"].get<int>())});
        const json again = json::parse(alone.out)["runs"][0]["check"];
        EXPECT_EQ(again["faces"], json::array({f}));
      }
    }
}

}  // namespace
