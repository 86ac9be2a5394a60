// --select: all, none, index ranges and groups, repeatable as a union; what
// reaches the command is the runs of consecutive selected polygons, and the
// report's regions follow them.
#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace {

using test_support::Outcome;
using test_support::RunnerTest;
using test_support::Said;
using test_support::WriteFile;

// Eight quads in a row, polygon k between points k and k + 1 of each row:
//   9--10--11--12--13--14--15--16--17
//   | 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 |
//   0---1---2---3---4---5---6---7---8
// Groups: a = 0-2, "a mid" = 3 (in both a and mid), b = 5-7; 4 in none.
// Objects: "left part" = 0-3, right = 4-7. Materials: red = 0-1 and 6-7,
// blue = 2-5. Smoothing groups: 1 = 0-3, off = 4-7 (as "s off" and "s 0").
std::string Strip() {
  // Row 0 becomes 0-based points 0 to 8 and row 1 points 9 to 17, and z alternates with the parity
  // of i + row. For example, point 0 gets -0.05 and point 1 gets 0.05.
  std::string text = "# eight quads in a row\n";
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 9; ++i)
      text += "v " + std::to_string(i) + " " + std::to_string(row) + " " +
              ((i + row) % 2 ? "0.05" : "-0.05") + "\n";
  // Lists the 1-based corners k+1, k+2, k+11 and k+10. For example, quad(0) is "f 1 2 11 10",
  // which is 0-based points 0, 1, 10 and 9, going round the quad.
  auto quad = [](int k) {
    return "f " + std::to_string(k + 1) + " " + std::to_string(k + 2) + " " +
           std::to_string(k + 11) + " " + std::to_string(k + 10) + "\n";
  };
  // The blue material line ends in a space and a tab. The error case still expects the name as
  // plain "blue (4 faces)", so the name is read without that trailing whitespace.
  text += "o left part\ng a\ns 1\nusemtl red\n" + quad(0) + quad(1) + "usemtl blue \t\n" + quad(2);
  // One g line with two names puts quad 3 in both a and mid. That is why group:a selects four
  // polygons and group:mid one.
  text += "g a mid\n" + quad(3);
  // A bare g leaves quad 4 in no group, which is why no group-only case reaches it. "s off" starts
  // the smoothing set that quads 4 to 7 share.
  text += "o right\ng\ns off\n" + quad(4);
  // "s 0" continues the same off set, so the error lists "off (4 faces)" and smooth:off selects 4
  // to 7 as one run.
  text += "g b\n" + quad(5) + "usemtl red\ns 0\n" + quad(6) + quad(7);
  return text;
}

// Each spec is passed as its own --select. selected counts the chosen polygons, segments counts
// the runs of consecutive indices, and each region pairs a seed polygon with its face count.
struct SelectionCase {
  std::vector<std::string> specs;
  int selected;
  int segments;
  std::vector<std::pair<int, int>> regions;  // seed, polygons
};

// Lets gtest label each parameter with the command line it stands for.
void PrintTo(const SelectionCase& c, std::ostream* os) {
  *os << "--select";
  for (const std::string& spec : c.specs) *os << " " << spec;
}

class RunnerSelection : public RunnerTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(RunnerSelection, SelectsTheUnionAsRunsOfPolygons) {
  const SelectionCase& c = GetParam();
  WriteFile(Path("strip.obj"), Strip());
  std::vector<std::string> args = {Path("strip.obj"), "--json"};
  // With no specs, no --select is passed at all, and the first case expects all 8 polygons then.
  for (const std::string& spec : c.specs) args.insert(args.end(), {"--select", spec});
  Outcome o = Run(args);
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json report = nlohmann::json::parse(o.out);
  const nlohmann::json& run = report["runs"][0];
  EXPECT_EQ(run["selected"], c.selected) << o.out;
  EXPECT_EQ(run["segments"], c.segments) << o.out;
  std::vector<std::pair<int, int>> regions;
  // The report's "faces" key becomes the pair's second member.
  for (const nlohmann::json& r : run["regions"]) regions.emplace_back(r["seed"], r["faces"]);
  EXPECT_EQ(regions, c.regions) << o.out;
}

// Example: "0-1,4" selects 0, 1 and 4, which form the runs 0-1 and 4, giving 2 segments and
// regions (0,2) and (4,1). Another: material:blue (2-5) together with object:right (4-7) is the
// union 2-7, a single run, giving region (2,6).
INSTANTIATE_TEST_SUITE_P(
    Forms, RunnerSelection,
    ::testing::Values(SelectionCase{{}, 8, 1, {{0, 8}}},
                      SelectionCase{{"all"}, 8, 1, {{0, 8}}},
                      SelectionCase{{"none"}, 0, 0, {}},
                      SelectionCase{{"0-1,4"}, 3, 2, {{0, 2}, {4, 1}}},
                      SelectionCase{{"7,0,3-3"}, 3, 3, {{0, 1}, {3, 1}, {7, 1}}},
                      SelectionCase{{"group:a"}, 4, 1, {{0, 4}}},
                      SelectionCase{{"group:mid"}, 1, 1, {{3, 1}}},
                      SelectionCase{{"group:b", "2"}, 4, 2, {{2, 1}, {5, 3}}},
                      SelectionCase{{"none", "6-7", "group:mid"}, 3, 2, {{3, 1}, {6, 2}}},
                      SelectionCase{{"group:a", "group:b", "4"}, 8, 1, {{0, 8}}},
                      SelectionCase{{"object:left part"}, 4, 1, {{0, 4}}},
                      SelectionCase{{"object:right"}, 4, 1, {{4, 4}}},
                      SelectionCase{{"material:red"}, 4, 2, {{0, 2}, {6, 2}}},
                      SelectionCase{{"material:blue", "object:right"}, 6, 1, {{2, 6}}},
                      SelectionCase{{"smooth:off"}, 4, 1, {{4, 4}}},
                      SelectionCase{{"smooth:0", "1"}, 5, 2, {{1, 1}, {4, 4}}}));

// Every fragment in said must appear somewhere in stderr; their order is not checked.
struct SelectionError {
  std::string spec;
  std::vector<std::string> said;  // fragments of the message
};

void PrintTo(const SelectionError& c, std::ostream* os) { *os << "--select " << c.spec; }

class RunnerSelectionError : public RunnerTest,
                             public ::testing::WithParamInterface<SelectionError> {};

TEST_P(RunnerSelectionError, NamesTheProblemAndWhatExists) {
  const SelectionError& c = GetParam();
  WriteFile(Path("strip.obj"), Strip());
  // A valid "--select 0" comes first, so the union with it must not hide the bad second spec. The
  // run must then exit with 2 and print nothing to stdout.
  Outcome o = Run({Path("strip.obj"), "--select", "0", "--select", c.spec});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_EQ(o.out, "");
  for (const std::string& fragment : c.said)
    EXPECT_NE(o.err.find(fragment), std::string::npos) << "expected \"" << fragment << "\" in:\n"
                                                       << o.err;
}

// "2-8" goes one past the last index, 7. "-1", "1-" and "1,,2" are malformed ranges. "All" fails
// while "all" works, so the keywords are matched by case.
INSTANTIATE_TEST_SUITE_P(
    Errors, RunnerSelectionError,
    ::testing::Values(
        SelectionError{"group:c",
                       {"--select 'group:c'", "no group 'c'", "a (4 faces)", "mid (1 face)",
                        "b (3 faces)"}},
        SelectionError{"object:left",
                       {"no object 'left'", "its objects: left part (4 faces), right (4 faces)"}},
        SelectionError{"material:green",
                       {"no material 'green'", "its materials: red (4 faces), blue (4 faces)"}},
        SelectionError{"smooth:2",
                       {"--select 'smooth:2'", "no smoothing group '2'",
                        "its smoothing groups: 1 (4 faces), off (4 faces)"}},
        SelectionError{"2-8", {"face 8 does not exist", "8 faces (indices 0 to 7)"}},
        SelectionError{"5-3", {"5-3 runs backwards"}},
        SelectionError{"1-", {"--select '1-'", "expected all, none, group:NAME, object:NAME, material:NAME, smooth:N or face ranges"}},
        SelectionError{"-1", {"expected all, none, group:NAME"}},
        SelectionError{"1,,2", {"expected all, none, group:NAME"}},
        SelectionError{"All", {"expected all, none, group:NAME"}}));

// A region is every polygon the neighbour table links to its seed, across
// any of the four edges: here the quads are listed right to left, so the
// seed (polygon 0, on the right) reaches the others across its last edge.
//   8---7---6---5
//   | 2 | 1 | 0 |
//   1---2---3---4
TEST_F(RunnerTest, RegionsFollowEveryEdge) {
  // The first f line is 0-based points 2, 3, 4 and 5. Its closing edge, 5 to 2, is the edge the
  // second quad shares with it.
  WriteFile(Path("left.obj"),
            "v 0 0 0\nv 1 0 0.1\nv 2 0 0\nv 3 0 0.1\nv 3 1 0\nv 2 1 0.1\nv 1 1 0\nv 0 1 0.1\n"
            "f 3 4 5 6\nf 2 3 6 7\nf 1 2 7 8\n");
  Outcome o = Run({Path("left.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  nlohmann::json regions = nlohmann::json::parse(o.out)["runs"][0]["regions"];
  ASSERT_EQ(regions.size(), 1u) << o.out;
  EXPECT_EQ(regions[0]["seed"], 0);
  EXPECT_EQ(regions[0]["faces"], 3);
  // A single region reaches all eight vertices.
  EXPECT_EQ(regions[0]["points"], 8);
}

}  // namespace
