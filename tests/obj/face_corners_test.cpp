// Each face of a mesh read from OBJ text gives back its corners as the file
// lists them, whatever became of it for the host: a triangle or quad is its
// polygon, a face of more than four corners was split into several, a quad
// whose last two corners are the same has the polygon of a triangle. The
// expected corners come from a reading of the face lines of its own.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/obj/file_kind.h"
#include "runner/obj/obj_reader.h"
#include "tests/support/obj_from_text.h"

namespace {

// The vertex indices of every f line, 0-based, relative ones resolved
// against the v lines above: for texts of one statement a line.
std::vector<std::vector<int32_t>> FaceLinesOf(const std::string& text) {
  std::vector<std::vector<int32_t>> faces;
  std::istringstream lines(text);
  std::string line;
  int32_t vertices = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword, corner;
    words >> keyword;
    if (keyword == "v") ++vertices;
    if (keyword != "f") continue;
    std::vector<int32_t> face;
    while (words >> corner && corner[0] != '#') {
      const int32_t index = int32_t(std::atoi(corner.c_str()));  // up to its first '/'
      face.push_back(index > 0 ? index - 1 : vertices + index);
    }
    faces.push_back(face);
  }
  return faces;
}

// Every line start, for a reading cut into parts at each of them.
std::vector<size_t> LineStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();
       at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  return starts;
}

runner::ObjFile ReadInParts(const std::string& text) {
  runner::ObjFile file;
  file.path = "in.obj";
  file.bytes = runner::FileText::Copy(text.data(), text.size());
  runner::ParseObjInParts(file, 0, LineStarts(text));
  return file;
}

struct Text {
  const char* what;
  std::string text;
};

void PrintTo(const Text& c, std::ostream* os) { *os << c.what; }

const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// An arrow of eight corners, concave at two of them, and a quad on its side.
const std::string kArrow =
    "v 0 0 0\nv 2 0 0\nv 2 -1 0\nv 4 1 0\nv 2 3 0\nv 2 2 0\nv 0 2 0\nv 0.5 1 0\nv 0.5 -2 0\n"
    "v 2 -2 0\nf 1 2 3 4 5 6 7 8\nf 9 10 3 2\n";

class FaceCorners : public ::testing::TestWithParam<Text> {};

TEST_P(FaceCorners, AreTheFilesInFileOrder) {
  const std::string& text = GetParam().text;
  const std::vector<std::vector<int32_t>> expected = FaceLinesOf(text);
  const runner::ObjFile whole = test_support::ObjFromText(text);
  const runner::ObjFile parts = ReadInParts(text);
  for (const runner::ObjFile* file : {&whole, &parts}) {
    const char* reading = file == &whole ? "in one part" : "cut at every line";
    ASSERT_EQ(file->mesh.FaceCount(), expected.size()) << reading;
    for (size_t f = 0; f < expected.size(); ++f) {
      const runner::FaceCornerList corners = file->mesh.FaceCorners(int32_t(f));
      EXPECT_EQ(std::vector<int32_t>(corners.begin(), corners.end()), expected[f])
          << reading << ", face " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FaceCorners,
    ::testing::Values(
        Text{"triangles and quads",
             kSquare + "vt 0 0\nvn 0 0 1\nf 1 2 3\nf 1 2 3 4\nf 4/1 3/1/1 1//1\nf 2 3 4 1\n"},
        Text{"a concave n-gon beside a quad", kArrow},
        Text{"n-gons between triangles and quads",
             kArrow + "f 1 2 3\nf 4 5 6 7 8\nf 1 2 9 10\nf 3 4 5 6 7 8 9 10 1 2\nf 10 9 8\n"},
        // Through its first corner twice: two loops that meet at a point.
        Text{"an n-gon that repeats a corner", kArrow + "f 1 2 3 1 4 5\n"},
        Text{"an n-gon that repeats a corner at once", kArrow + "f 1 2 2 3 4 4 5\nf 6 6 7 8 9\n"},
        // Its polygon is that of the triangle 1 2 3.
        Text{"a quad whose last two corners are the same", kSquare + "f 1 2 3 3\nf 1 2 3\n"},
        Text{"quads with other corners the same", kSquare + "f 1 1 2 3\nf 1 2 2 3\nf 4 4 4 4\n"},
        Text{"relative corners", kArrow + "f -10 -9 -8 -7 -6 -5\nf -1 -2 -3 -3\nf -2 -3 -4\n"},
        // Cut at every line, the last two corners are one relative to its
        // part and one not: the same point, and two points.
        Text{"a quad naming one point relatively and absolutely",
             kSquare + "v 2 2 0\nf 1 2 5 -1\nf 1 2 -1 5\nf 1 2 5 -2\nf 1 2 -2 5\n"},
        Text{"corners with texture coordinates and normals",
             kArrow + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1\nf 6//1 7//1 8//1 8//1\n"}));

// The pool holds the corners of the faces whose polygons cannot give them,
// and nothing for a file of triangles and quads. A quad kept in it stays one
// polygon and is no split face.
TEST(FaceCornerPool, HoldsOnlyWhatPolygonsCannotGive) {
  const runner::Mesh plain = test_support::ObjFromText(kSquare + "f 1 2 3\nf 1 2 3 4\n").mesh;
  EXPECT_TRUE(plain.cornerPool.empty());
  EXPECT_TRUE(plain.cornerStarts.empty());

  const runner::ObjFile quads = test_support::ObjFromText(kSquare + "f 1 2 3 3\nf 1 2 3 4\n");
  EXPECT_EQ(quads.splitFaces, 0u);
  EXPECT_TRUE(quads.mesh.faceStarts.empty());
  EXPECT_EQ(quads.mesh.polygons.size(), 2u);
  EXPECT_EQ(quads.mesh.cornerPool, (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(quads.mesh.cornerStarts, (std::vector<size_t>{0, 4, 4}));

  const runner::ObjFile mixed =
      test_support::ObjFromText(kArrow + "f 1 2 3\nf 1 2 3 3\nf 1 2 3 4 5\n");
  EXPECT_EQ(mixed.splitFaces, 2u);
  // The arrow's 6 triangles, the quad, the triangle, the quad, the 5-gon's 3.
  EXPECT_EQ(mixed.mesh.faceStarts, (std::vector<int32_t>{0, 6, 7, 8, 9, 12}));
  const Polygon quad = mixed.mesh.polygons[8];
  EXPECT_EQ(std::vector<int32_t>({quad.a, quad.b, quad.c, quad.d}), (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(mixed.mesh.cornerPool,
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 2, 0, 1, 2, 3, 4}));
  EXPECT_EQ(mixed.mesh.cornerStarts, (std::vector<size_t>{0, 8, 8, 8, 12, 17}));
}

}  // namespace
