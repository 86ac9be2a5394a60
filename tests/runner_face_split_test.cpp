// The runner's splitting of faces of more than four corners: the pieces
// must tile the face exactly (every piece turns the face's way on its
// plane, and their areas add up to the face's), keep every corner, and stay
// joined by shared sides so that the host's neighbour table links them.
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "runner/face_split.h"

namespace {

using runner::SplitFace;

struct Face {
  const char* what;
  std::vector<Vector> corners;  // the face's corners are points 0 .. n-1
};

void PrintTo(const Face& f, std::ostream* os) { *os << f.what; }

// A face in the plane z = 0, turned and moved: x, y, noise z.
std::vector<Vector> Placed(const std::vector<std::pair<double, double>>& xy, double noise = 0) {
  std::vector<Vector> out;
  const double c = std::cos(0.7), s = std::sin(0.7), t = std::cos(0.4), u = std::sin(0.4);
  for (size_t i = 0; i < xy.size(); ++i) {
    const double x = xy[i].first, y = xy[i].second, z = noise * ((i * 7919 % 13) / 6.0 - 1);
    // Turn about y, then about x; move.
    const double x1 = c * x + s * z, z1 = -s * x + c * z;
    out.push_back(Vector{float(x1 + 3), float(t * y - u * z1 - 2), float(u * y + t * z1 + 5)});
  }
  return out;
}

std::vector<std::pair<double, double>> Star(int points) {
  std::vector<std::pair<double, double>> xy;
  for (int i = 0; i < 2 * points; ++i) {
    const double angle = i * 3.14159265358979 / points, r = i % 2 ? 0.4 : 1.0;
    xy.emplace_back(r * std::cos(angle), r * std::sin(angle));
  }
  return xy;
}

std::vector<std::pair<double, double>> Comb(int teeth) {
  std::vector<std::pair<double, double>> xy = {{0, 0}, {2.0 * teeth, 0}};
  for (int k = teeth - 1; k >= 0; --k) {
    xy.emplace_back(2.0 * k + 2, 3);
    xy.emplace_back(2.0 * k + 1, 3);
    xy.emplace_back(2.0 * k + 1, 1);
    if (k > 0) xy.emplace_back(2.0 * k, 1);
  }
  xy.emplace_back(0, 1);
  return xy;
}

using P3 = std::array<double, 3>;

P3 At(const std::vector<Vector>& points, int32_t i) {
  const Vector& v = points[size_t(i)];
  return {v.x, v.y, v.z};
}

P3 CrossOf(const P3& a, const P3& b, const P3& c) {
  const P3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

class FaceSplit : public ::testing::TestWithParam<Face> {};

TEST_P(FaceSplit, PiecesTileTheFaceAndStayJoined) {
  const std::vector<Vector>& points = GetParam().corners;
  const size_t n = points.size();
  std::vector<int32_t> corners(n);
  for (size_t i = 0; i < n; ++i) corners[i] = int32_t(i);
  std::vector<Polygon> pieces;
  SplitFace(corners.data(), n, points, pieces);
  ASSERT_EQ(pieces.size(), n - 2);

  // The face's Newell normal; twice its area is its length.
  P3 normal = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    const P3 a = At(points, int32_t(i)), b = At(points, int32_t((i + 1) % n));
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double twiceArea = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  ASSERT_GT(twiceArea, 0);

  double sum = 0;
  std::set<int32_t> used;
  std::map<std::pair<int32_t, int32_t>, int> sides;  // inner sides are shared by two pieces
  for (const Polygon& piece : pieces) {
    EXPECT_EQ(piece.c, piece.d) << "a triangle";
    // Corners in the face's own cyclic order: the piece turns the face's way.
    const int32_t a = piece.a, b = piece.b, c = piece.c;
    EXPECT_TRUE((a < b && b < c) || (b < c && c < a) || (c < a && a < b))
        << a << " " << b << " " << c << " break the face's order";
    const P3 cross = CrossOf(At(points, a), At(points, b), At(points, c));
    const double signedArea =
        (cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2]) / twiceArea;
    EXPECT_GT(signedArea, 0) << "piece " << a << " " << b << " " << c << " is flipped or flat";
    sum += signedArea;
    used.insert({a, b, c});
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
      ++sides[{std::min(from, to), std::max(from, to)}];
  }
  // All pieces on the face's side and no overlap: their areas add up.
  EXPECT_NEAR(sum, twiceArea, 1e-9 * twiceArea);
  EXPECT_EQ(used.size(), n) << "every corner is in a piece";
  size_t inner = 0;
  for (const auto& [side, count] : sides) {
    EXPECT_LE(count, 2);
    inner += count == 2;
  }
  EXPECT_EQ(inner, n - 3) << "the n - 2 pieces are joined by n - 3 shared sides";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FaceSplit,
    ::testing::Values(
        Face{"convex hexagon",
             Placed({{0, 0}, {2, 0}, {3, 1.5}, {2, 3}, {0, 3}, {-1, 1.5}})},
        Face{"L shape: the fan from corner 0 would cover the notch",
             Placed({{0, 0}, {1, 0}, {1, 1}, {3, 1}, {3, 3}, {0, 3}})},
        Face{"star of 8 points, every other corner reflex", Placed(Star(8))},
        Face{"comb of 6 teeth", Placed(Comb(6))},
        Face{"corners on a straight side", Placed({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 2}, {0, 2}})},
        Face{"noisy, off its plane by 5 %", Placed(Star(6), 0.05)},
        Face{"clockwise in the file", Placed({{0, 0}, {0, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 0}})}));

TEST(FaceSplitEdges, RepeatedCornersAndShortRings) {
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};
  // A corner repeated right after itself (and the ring closed on its first)
  // is taken once: five written corners, a quad.
  std::vector<Polygon> pieces;
  const int32_t quad[] = {0, 1, 1, 2, 3, 0};
  SplitFace(quad, 6, points, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ((std::array<int32_t, 4>{pieces[0].a, pieces[0].b, pieces[0].c, pieces[0].d}),
            (std::array<int32_t, 4>{0, 1, 2, 3}));
  pieces.clear();
  const int32_t triangle[] = {0, 0, 1, 2, 2};
  SplitFace(triangle, 5, points, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].c, pieces[0].d);
}

TEST(FaceSplitEdges, ACollapsedFaceStillKeepsEveryCornerJoined) {
  // All corners on one line: no proper ear exists; the most convex corner
  // is clipped each time.
  std::vector<Vector> points;
  for (int i = 0; i < 7; ++i) points.push_back(Vector{float(i % 4), float(i % 4), 0});
  std::vector<int32_t> corners = {0, 1, 2, 3, 4, 5, 6};
  std::vector<Polygon> pieces;
  SplitFace(corners.data(), corners.size(), points, pieces);
  ASSERT_EQ(pieces.size(), 5u);
  std::set<int32_t> used;
  for (const Polygon& p : pieces) used.insert({p.a, p.b, p.c});
  EXPECT_EQ(used.size(), 7u);
}

}  // namespace
