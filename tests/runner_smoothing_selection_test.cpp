// Smoothing groups as the selection sees them: s lines read by the runner's
// reader, then smooth:N specs through SelectFaces. 0 and off are one group,
// a number names its group without leading zeros, any other argument is a
// name as written (as usemtl's is), and a bare s ends the group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/base/failure.h"
#include "runner/mesh/selection.h"
#include "tests/support/obj_from_text.h"

namespace {

using test_support::ObjFromText;

// One triangle a face, so that polygon k is face k; the comment is the
// face's number.
const std::string kSmoothed =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "f 1 2 3\n"                   // 0: before any s line
    "s 1\nf 1 2 3\nf 1 2 3\n"     // 1, 2
    "s off\nf 1 2 3\n"            // 3
    "s 0\nf 1 2 3\n"              // 4
    "s 2\nf 1 2 3\n"              // 5
    "s 01\nf 1 2 3\n"             // 6: group 1 again
    "s 1 2\nf 1 2 3\n"            // 7
    "s x\nf 1 2 3\n"              // 8
    "s\nf 1 2 3\n"                // 9: in none
    "s \t00 \t\nf 1 2 3\n";       // 10: off again

std::vector<int32_t> Selected(const runner::Mesh& mesh, const std::vector<std::string>& specs) {
  std::vector<int32_t> faces;
  for (const runner::Segment& s : runner::SelectFaces(specs, mesh, "in.obj"))
    for (int32_t f = s.first; f <= s.second; ++f) faces.push_back(f);
  return faces;
}

struct SmoothCase {
  std::vector<std::string> specs;
  std::vector<int32_t> faces;
};

TEST(RunnerSmoothingSelection, SelectsTheFacesOfEachGroup) {
  const runner::ObjFile file = ObjFromText(kSmoothed);
  ASSERT_EQ(file.mesh.FaceCount(), 11u);
  const SmoothCase cases[] = {
      {{"smooth:1"}, {1, 2, 6}},
      {{"smooth:01"}, {1, 2, 6}},
      {{"smooth:off"}, {3, 4, 10}},
      {{"smooth:0"}, {3, 4, 10}},
      {{"smooth:000"}, {3, 4, 10}},
      {{"smooth:2"}, {5}},
      {{"smooth:1 2"}, {7}},
      {{"smooth:x"}, {8}},
      {{"smooth:2", "smooth:x", "0"}, {0, 5, 8}},
  };
  for (const SmoothCase& c : cases) {
    std::string specs;
    for (const std::string& s : c.specs) specs += " " + s;
    EXPECT_EQ(Selected(file.mesh, c.specs), c.faces) << "--select" << specs;
  }
}

// Smoothing groups are sets of their own, beside groups and materials.
TEST(RunnerSmoothingSelection, StandsBesideTheOtherKinds) {
  const runner::ObjFile file =
      ObjFromText("v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nusemtl 1\ns 1\nf 1 2 3\ns off\nf 1 2 3\n");
  EXPECT_EQ(Selected(file.mesh, {"smooth:1"}), std::vector<int32_t>{0});
  EXPECT_EQ(Selected(file.mesh, {"smooth:off"}), std::vector<int32_t>{1});
  EXPECT_EQ(Selected(file.mesh, {"material:1"}), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Selected(file.mesh, {"group:a"}), (std::vector<int32_t>{0, 1}));
}

struct SmoothError {
  std::string text;
  std::string spec;
  std::string message;
};

TEST(RunnerSmoothingSelection, AGroupThatDoesNotExistIsAnErrorListingThoseThatDo) {
  const SmoothError cases[] = {
      {kSmoothed, "smooth:3",
       "--select 'smooth:3': no smoothing group '3' in in.obj; its smoothing groups: 1 (3 faces), "
       "off (3 faces), 2 (1 face), 1 2 (1 face), x (1 face)"},
      {kSmoothed, "smooth:", "--select 'smooth:': no smoothing group '' in in.obj; its smoothing "
                             "groups: 1 (3 faces), off (3 faces), 2 (1 face), 1 2 (1 face), x (1 face)"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "smooth:0",
       "--select 'smooth:0': no smoothing group '0' in in.obj; in.obj has no smoothing groups (no "
       "s lines)"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "smooth",
       "--select 'smooth': expected all, none, group:NAME, object:NAME, material:NAME, smooth:N or "
       "face ranges such as 0-99,250,300-310"},
  };
  for (const SmoothError& c : cases) {
    const runner::ObjFile file = ObjFromText(c.text);
    try {
      runner::SelectFaces({c.spec}, file.mesh, "in.obj");
      ADD_FAILURE() << c.spec << " was accepted";
    } catch (const runner::Failure& failure) {
      EXPECT_EQ(failure.Code(), runner::kExitInput) << c.spec;
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
}

}  // namespace
