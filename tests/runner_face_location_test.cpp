// Where --check says a face is: the line of its keyword, found again in the
// text by the reader's statement rules, and the groups, objects and
// materials it is in. Each text is read by the runner's reader first, so
// that every case is a file the runner accepts and its face count agrees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/check/face_location.h"
#include "tests/support/obj_from_text.h"

namespace runner_test {
namespace {

using test_support::ObjFromText;
// Short names for the kinds that index a FaceLocation's sets.
constexpr runner::NamedSetKind kGroup = runner::NamedSetKind::kGroup;
constexpr runner::NamedSetKind kObject = runner::NamedSetKind::kObject;
constexpr runner::NamedSetKind kMaterial = runner::NamedSetKind::kMaterial;

// Hands LocateFaces the bytes from textStart to the end of the file, so the lines it finds are
// counted in the same text the reader read.
std::vector<runner::FaceLocation> Locate(const runner::ObjFile& file, const std::vector<int32_t>& faces) {
  return runner::LocateFaces(file.mesh, file.bytes.data() + file.textStart,
                             file.bytes.data() + file.bytes.size(), faces);
}

// Lines are counted from the first line after the three vertex lines; the test adds 3 to get lines
// of the whole file.
struct LinesCase {
  const char* what;
  std::string text;  // after three v lines
  std::vector<size_t> lines;  // of every face, in order
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.what; }

class FaceLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(FaceLines, AreTheKeywordsLines) {
  const LinesCase& c = GetParam();
  const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // A case that starts with a byte-order mark keeps it first: the vertex lines go after the mark,
  // so the mark still opens the file.
  const bool bom = c.text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const std::string text = bom ? "\xEF\xBB\xBF" + vertices + c.text.substr(3) : vertices + c.text;
  const runner::ObjFile file = ObjFromText(text);
  ASSERT_EQ(file.mesh.FaceCount(), c.lines.size());
  // Every face, and one the file does not have.
  std::vector<int32_t> faces;
  for (size_t f = 0; f <= c.lines.size(); ++f) faces.push_back(int32_t(f));
  std::vector<size_t> expected;
  // For example, the case {1, 4, 5} expects {4, 7, 8, 0}: three faces shifted past the vertex
  // lines, then the missing face.
  for (size_t line : c.lines) expected.push_back(line + 3);
  expected.push_back(0);
  std::vector<size_t> lines;
  for (const runner::FaceLocation& l : Locate(file, faces)) lines.push_back(l.line);
  EXPECT_EQ(lines, expected);
  // A few faces only: the same lines.
  const std::vector<runner::FaceLocation> last = Locate(file, {int32_t(c.lines.size() - 1)});
  EXPECT_EQ(last.at(0).line, c.lines.back() + 3);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FaceLines,
    ::testing::Values(
        LinesCase{"one face a line, comments and blank lines between",
                  "f 1 2 3\n# a comment\n\nf 1 2 3 # a comment\nf 1 2 3\n", {1, 4, 5}},
        LinesCase{"a face continued over lines: the next face's line counts them all",
                  "f 1 \\\n2 \\\n3\nf 1 2 3\n", {1, 4}},
        LinesCase{"the keyword on the line after a continued blank line", "  \\\nf 1 2 3\n", {2}},
        LinesCase{"a comment ending in a backslash ends at its line",
                  "# note \\\nf 1 2 3\nf 1 2 3 # note \\\nf 1 2 3\n", {2, 3, 4}},
        LinesCase{"a face's comment on a continued line ends the face there",
                  "f 1 2 \\\n3 # note \\\nf 1 2 3\n", {1, 3}},
        LinesCase{"a g line continued takes the next line as names", "g a \\\nf 1 2 3\nf 1 2 3\n",
                  {3}},
        LinesCase{"fo is a face, ff and fx are not",
                  "fo 1 2 3\nff 1 2 3\nfx 2 3\nf 1 2 3\n", {1, 4}},
        LinesCase{"CR LF, a lone CR and CRs before LF are one line end each",
                  "f 1 2 3\r\nf 1 2 3\rf 1 2 3\r\r\nf 1 \\\r\n2 3\r\nf 1 2 3", {1, 2, 3, 4, 6}},
        LinesCase{"past a byte-order mark", "\xEF\xBB\xBF" "f 1 2 3\nf 1 2 3\n", {1, 2}},
        LinesCase{"the last face without a line end, after a blank one ending in a backslash",
                  "f 1 2 3\n\\\nf 1 2 3", {1, 3}}));

TEST(FaceLocation, NamesEveryGroupObjectAndMaterialOfTheFace) {
  const runner::ObjFile file = ObjFromText(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "g roof wall\nusemtl red\nf 1 2 3\n"   // face 0
      "o house\nf 1 2 3\n"                    // face 1
      "g wall\nusemtl Material #25\nf 1 2 3\n"  // face 2
      "g\nf 1 2 3\n"                          // face 3
      "g roof\nusemtl red\nf 1 2 3\n");       // face 4
  // Face 1 is not asked for, so results come back one per requested face in request order, and
  // l[1] is face 2.
  const std::vector<runner::FaceLocation> l = Locate(file, {0, 2, 3, 4});
  ASSERT_EQ(l.size(), 4u);
  using Names = std::vector<std::string>;
  EXPECT_EQ(l[0].face, 0);
  EXPECT_EQ(l[0].line, 6u);
  EXPECT_EQ(l[0].sets[kGroup], (Names{"roof", "wall"}));
  EXPECT_EQ(l[0].sets[kObject], Names{});
  EXPECT_EQ(l[0].sets[kMaterial], Names{"red"});
  EXPECT_EQ(l[1].face, 2);
  // Face 2 keeps the object "house" from before; "g wall" replaces both earlier groups; the
  // material name keeps its "#25", so '#' does not start a comment in a usemtl line.
  EXPECT_EQ(l[1].sets[kGroup], Names{"wall"});
  EXPECT_EQ(l[1].sets[kObject], Names{"house"});
  EXPECT_EQ(l[1].sets[kMaterial], Names{"Material #25"});
  // The bare "g" before face 3 leaves it in no group, while the object and material carry over.
  EXPECT_EQ(l[2].sets[kGroup], Names{});
  EXPECT_EQ(l[2].sets[kObject], Names{"house"});
  EXPECT_EQ(l[2].sets[kMaterial], Names{"Material #25"});
  EXPECT_EQ(l[3].face, 4);
  EXPECT_EQ(l[3].line, 16u);
  EXPECT_EQ(l[3].sets[kGroup], Names{"roof"});
  EXPECT_EQ(l[3].sets[kObject], Names{"house"});
  EXPECT_EQ(l[3].sets[kMaterial], Names{"red"});
}

// The "s 1" line is read, but it adds nothing to the face's smoothing sets.
TEST(FaceLocation, SmoothingGroupsAreNotAmongItsSets) {
  const runner::ObjFile file = ObjFromText("v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\ns 1\nf 1 2 3\n");
  const std::vector<runner::FaceLocation> l = Locate(file, {0});
  EXPECT_EQ(l.at(0).sets[kGroup], std::vector<std::string>{"a"});
  EXPECT_EQ(l.at(0).sets[runner::NamedSetKind::kSmoothing], std::vector<std::string>{});
}

TEST(FaceLocation, AMeshWithoutTextHasNoLines) {
  const runner::ObjFile file = ObjFromText("v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\n");
  // With no text, every line is 0, but the groups still come from the mesh, so the sets do not
  // depend on the text.
  const std::vector<runner::FaceLocation> l = runner::LocateFaces(file.mesh, nullptr, nullptr, {0});
  EXPECT_EQ(l.at(0).line, 0u);
  EXPECT_EQ(l.at(0).sets[kGroup], std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace runner_test
