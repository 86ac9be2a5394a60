// The per-face measures of --check on small faces whose answers are exact in
// binary: how far the corners lie from their least-squares plane, and for a
// quad how far apart its diagonal lines pass, in world space. The faces are
// read by the runner's own reader, so that a triangle written as a quad, a
// face left with four corners and a split n-gon are what the runner sees.
#include <gtest/gtest.h>

#include <string>

#include "runner/check/face_flatness.h"
#include "tests/support/obj_from_text.h"

namespace runner_test {
namespace {

using test_support::ObjFromText;

// Scales by s and moves by an offset far from the origin: distances scale by s.
Matrix Scaled(float s) { return Matrix{{100, -50, 7}, {s, 0, 0}, {0, s, 0}, {0, 0, s}}; }

// A quad twisted symmetrically: corners alternately h above and below z = 0
// around a w by w square.
std::string Twist(const std::string& h, const std::string& w) {
  return "v 0 0 " + h + "\nv " + w + " 0 -" + h + "\nv " + w + " " + w + " " + h + "\nv 0 " + w +
         " -" + h + "\nf 1 2 3 4\n";
}

struct FaceCase {
  const char* what;
  std::string text;  // one face
  Matrix matrix;
  double distance;
  bool quad;
  double diagonalDistance;  // quads only
};

void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.what; }

class FaceFlatness : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceFlatness, IsExact) {
  const FaceCase& c = GetParam();
  const runner::ObjFile file = ObjFromText(c.text);
  ASSERT_EQ(file.mesh.FaceCount(), 1u);
  const runner::FaceFlatness f = runner::MeasureFace(file.mesh, 0, runner::ToWorld(c.matrix));
  EXPECT_EQ(f.distance, c.distance);
  EXPECT_EQ(f.quad, c.quad);
  if (c.quad) {
    EXPECT_EQ(f.diagonalDistance, c.diagonalDistance);
  }
}

const Matrix kIdentity = runner::IdentityMatrix();

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceFlatness,
    ::testing::Values(
        FaceCase{"a steep triangle is flat", "v 0 0 0\nv 1 0 5\nv 0 1 -3\nf 1 2 3\n", kIdentity, 0,
                 false, 0},
        FaceCase{"a quad that repeats a corner is a triangle",
                 "v 0 0 0\nv 1 0 5\nv 0 1 -3\nf 1 2 3 3\n", kIdentity, 0, false, 0},
        FaceCase{"a flat quad of no particular shape, off the origin",
                 "v 0 0 3\nv 2 0 3\nv 3 1 3\nv 0 5 3\nf 1 2 3 4\n", kIdentity, 0, true, 0},
        FaceCase{"a symmetric twist: the diagonals pass twice as far apart", Twist("0.25", "1"),
                 kIdentity, 0.25, true, 0.5},
        FaceCase{"the twist in world space: scaled by 4 and moved", Twist("0.25", "1"),
                 Scaled(4), 1, true, 2},
        FaceCase{"a flat bow-tie quad, its diagonals parallel lines 1 apart",
                 "v 0 0 0\nv 0 1 0\nv 1 0 0\nv 1 1 0\nf 1 2 3 4\n", kIdentity, 0, true, 0},
        FaceCase{"a twist of five corners, one written twice, reaches the host as a quad",
                 "v 0 0 0.25\nv 1 0 -0.25\nv 1 1 0.25\nv 0 1 -0.25\nf 1 2 2 3 4\n", kIdentity,
                 0.25, true, 0.5},
        FaceCase{"an octagon, corners alternately 0.25 above and below its plane",
                 "v 0 0 0.25\nv 1 0 -0.25\nv 2 0 0.25\nv 2 1 -0.25\nv 2 2 0.25\nv 1 2 -0.25\n"
                 "v 0 2 0.25\nv 0 1 -0.25\nf 1 2 3 4 5 6 7 8\n",
                 kIdentity, 0.25, false, 0},
        FaceCase{"a flat hexagon that passes twice through a corner",
                 "v 0 0 2\nv 1 0 2\nv 1 1 2\nv -1 0 2\nv -1 -1 2\nf 1 2 3 1 4 5\n", kIdentity, 0,
                 false, 0}));

// A symmetric twist's diagonal lines pass 2h apart, twice the corners'
// distance to their plane, whatever its size and height.
TEST(FaceFlatnessTwist, DiagonalsPassTwiceTheCornerDistanceApart) {
  for (const char* h : {"0.001953125", "0.125", "0.1875"})
    for (const char* w : {"0.5", "8", "1024"}) {
      SCOPED_TRACE(std::string("h ") + h + ", w " + w);
      const runner::ObjFile file = ObjFromText(Twist(h, w));
      const runner::FaceFlatness f =
          runner::MeasureFace(file.mesh, 0, runner::ToWorld(runner::IdentityMatrix()));
      EXPECT_EQ(f.distance, std::stod(h));
      EXPECT_EQ(f.diagonalDistance, 2 * f.distance);
    }
}

TEST(FaceFlatnessDiagonals, ParallelOrPointLikeDiagonalsAreNoDistance) {
  using runner::Point3;
  const Point3 o{0, 0, 0};
  // Skew lines: along x at z = 0 and along y at z = 3.
  EXPECT_EQ(runner::DiagonalDistance(o, Point3{0, -1, 3}, Point3{2, 0, 0}, Point3{0, 1, 3}), 3);
  // Parallel lines 1 apart.
  EXPECT_EQ(runner::DiagonalDistance(o, Point3{0, 1, 0}, Point3{1, 0, 0}, Point3{1, 1, 0}), 0);
  // A diagonal of no length.
  EXPECT_EQ(runner::DiagonalDistance(o, Point3{0, 1, 5}, o, Point3{1, 1, 0}), 0);
}

}  // namespace
}  // namespace runner_test
