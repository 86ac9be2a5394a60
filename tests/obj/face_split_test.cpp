// The runner's splitting of faces of more than four corners: the pieces
// must tile the face exactly (every piece turns the face's way on its
// plane, and their areas add up to the face's), keep every corner, and stay
// joined by shared sides so that the host's neighbour table links them.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "runner/split/face_split.h"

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

// A star-shaped face around the origin: random radii, and angles that
// are random but in order, so it never crosses itself.
std::vector<std::pair<double, double>> RandomStar(int corners, unsigned seed, double minRadius) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> angles;
  for (int i = 0; i < corners; ++i) angles.push_back(2 * 3.14159265358979 * unit(random));
  std::sort(angles.begin(), angles.end());
  std::vector<std::pair<double, double>> xy;
  for (double angle : angles) {
    const double r = minRadius + (1 - minRadius) * unit(random);
    xy.emplace_back(r * std::cos(angle), r * std::sin(angle));
  }
  return xy;
}

// A strip of the given width wound round `turns` times, counter-clockwise:
// out along its outer side, back along its inner side (every corner there
// reflex).
std::vector<std::pair<double, double>> Spiral(int corners, double turns, double width) {
  std::vector<std::pair<double, double>> xy;
  const int half = corners / 2;
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < half; ++k) {
      const int i = side == 0 ? k : half - 1 - k;
      const double t = double(i) / half, angle = 2 * 3.14159265358979 * turns * t;
      const double r = 1 + 2 * width * turns * t + (side == 0 ? width : 0);
      xy.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
  return xy;
}

// A strip whose two sides are saw teeth: every other corner is reflex, and
// the first ears fan out along the whole strip.
std::vector<std::pair<double, double>> Saw(int corners) {
  std::vector<std::pair<double, double>> xy;
  const int half = corners / 2;
  for (int i = 0; i < half; ++i) xy.emplace_back(i, i % 2 ? 1 : 0);
  for (int i = half - 1; i >= 0; --i) xy.emplace_back(i, i % 2 ? 3 : 2.5);
  return xy;
}

std::vector<std::pair<double, double>> Circle(int corners) {
  std::vector<std::pair<double, double>> xy;
  for (int i = 0; i < corners; ++i)
    xy.emplace_back(std::cos(2 * 3.14159265358979 * i / corners), std::sin(2 * 3.14159265358979 * i / corners));
  return xy;
}

// Petals that each start from the one centre point: the face touches
// itself there `petals` times.
std::vector<std::pair<double, double>> Flower(int petals) {
  std::vector<std::pair<double, double>> xy;
  for (int k = 0; k < petals; ++k) {
    const double from = 2 * 3.14159265358979 * (k + 0.1) / petals, to = 2 * 3.14159265358979 * (k + 0.9) / petals;
    xy.emplace_back(0, 0);
    xy.emplace_back(std::cos(from), std::sin(from));
    xy.emplace_back(std::cos(to), std::sin(to));
  }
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
        Face{"clockwise in the file", Placed({{0, 0}, {0, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 0}})},
        Face{"random star of 300 corners", Placed(RandomStar(300, 1, 0.2))},
        Face{"random star of 2000 corners, radii 0.9 to 1", Placed(RandomStar(2000, 2, 0.9))},
        Face{"spiral of 1200 corners, 4 turns", Placed(Spiral(1200, 4, 0.3))},
        Face{"comb of 300 teeth", Placed(Comb(300))},
        Face{"saw-toothed strip of 1000 corners", Placed(Saw(1000))},
        Face{"circle of 3000 corners", Placed(Circle(3000))}));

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

// The rule written out plainly, for faces in the plane z = 0 whose Newell
// normal is +z (their plane's coordinates are then x and y turned by a
// right angle, which changes no test): from the first corner on, the next
// convex, not degenerate corner whose triangle holds no corner that was not
// convex at the start is cut off, or, when there is none, the most convex
// corner; the search goes on after it.
std::vector<std::array<int32_t, 3>> PlainEarClipping(const std::vector<std::pair<double, double>>& xy) {
  const size_t n = xy.size();
  std::vector<std::pair<double, double>> at(n);
  for (size_t i = 0; i < n; ++i)
    at[i] = {double(float(xy[i].first)) - double(float(xy[0].first)),
             double(float(xy[i].second)) - double(float(xy[0].second))};
  auto cross = [&](size_t o, size_t a, size_t b) {
    return (at[a].first - at[o].first) * (at[b].second - at[o].second) -
           (at[a].second - at[o].second) * (at[b].first - at[o].first);
  };
  auto sine = [&](size_t a, size_t b, size_t c) {
    const double ux = at[b].first - at[a].first, uy = at[b].second - at[a].second;
    const double vx = at[c].first - at[b].first, vy = at[c].second - at[b].second;
    const double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    return lengths > 0 ? (ux * vy - uy * vx) / lengths : 0.0;
  };
  std::vector<size_t> ring(n);
  std::vector<bool> blocks(n);
  for (size_t i = 0; i < n; ++i) ring[i] = i, blocks[i] = !(sine((i + n - 1) % n, i, (i + 1) % n) > 1e-9);
  std::vector<std::array<int32_t, 3>> pieces;
  size_t v = 0;  // place in ring
  while (ring.size() > 3) {
    const size_t size = ring.size();
    auto corner = [&](size_t k, int step) { return ring[(k + size + size_t(step)) % size]; };
    size_t ear = size, mostConvex = size;
    double best = -2;
    for (size_t tried = 0; tried < size && ear == size; ++tried) {
      const size_t k = (v + tried) % size, a = corner(k, -1), b = corner(k, 0), c = corner(k, 1);
      const double s = sine(a, b, c);
      if (s > best) best = s, mostConvex = k;
      if (!(s > 1e-9)) continue;
      bool holds = false;
      for (size_t other : ring)
        holds = holds || (blocks[other] && other != a && other != b && other != c &&
                          at[other] != at[a] && at[other] != at[b] && at[other] != at[c] &&
                          cross(a, b, other) >= 0 && cross(b, c, other) >= 0 && cross(c, a, other) >= 0);
      if (!holds) ear = k;
    }
    if (ear == size) ear = mostConvex;
    pieces.push_back({int32_t(corner(ear, -1)), int32_t(corner(ear, 0)), int32_t(corner(ear, 1))});
    ring.erase(ring.begin() + std::ptrdiff_t(ear));
    v = ear % ring.size();
  }
  pieces.push_back({int32_t(ring[(v + 2) % 3]), int32_t(ring[v]), int32_t(ring[(v + 1) % 3])});
  return pieces;
}

std::vector<std::pair<double, double>> ScatteredXY(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::pair<double, double>> xy;
  for (int i = 0; i < n; ++i) xy.emplace_back(unit(random), unit(random));
  // Turned counter-clockwise as a whole, as the rule's coordinates need.
  double twiceArea = 0;
  for (int i = 0; i < n; ++i)
    twiceArea += xy[size_t(i)].first * xy[size_t((i + 1) % n)].second -
                 xy[size_t((i + 1) % n)].first * xy[size_t(i)].second;
  if (twiceArea < 0) std::reverse(xy.begin() + 1, xy.end());
  return xy;
}

TEST(FaceSplitOrder, EveryFaceGetsThePlainRulesTriangles) {
  // The split's look-ups must pick the very corners the plain search picks:
  // faces that do not cross themselves split as they always did, and the
  // others by the same stated rule.
  const std::vector<std::pair<const char*, std::vector<std::pair<double, double>>>> faces = {
      {"random star, radii 0.2 to 1", RandomStar(250, 3, 0.2)},
      {"random star, radii 0.95 to 1", RandomStar(250, 4, 0.95)},
      {"spiral", Spiral(240, 3, 0.2)},
      {"comb", Comb(60)},
      {"saw-toothed strip", Saw(200)},
      {"star of 40 points", Star(40)},
      {"flower of 150 petals through one point", Flower(150)},
      {"200 scattered corners", ScatteredXY(200, 6)},
      {"30 scattered corners", ScatteredXY(30, 7)},
      {"a line walked back and forth", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {2, 2}, {1, 1}, {0.5, 0.5}}}};
  for (const auto& [what, xy] : faces) {
    std::vector<Vector> points;
    for (const auto& [x, y] : xy) points.push_back(Vector{float(x), float(y), 0});
    std::vector<int32_t> corners(points.size());
    for (size_t i = 0; i < corners.size(); ++i) corners[i] = int32_t(i);
    std::vector<Polygon> pieces;
    SplitFace(corners.data(), corners.size(), points, pieces);
    const std::vector<std::array<int32_t, 3>> expected = PlainEarClipping(xy);
    ASSERT_EQ(pieces.size(), expected.size()) << what;
    for (size_t i = 0; i < pieces.size(); ++i)
      ASSERT_EQ((std::array<int32_t, 3>{pieces[i].a, pieces[i].b, pieces[i].c}), expected[i])
          << what << ": piece " << i;
  }
}

struct Degenerate {
  const char* what;
  std::vector<Vector> points;
  std::vector<int32_t> corners;
  size_t distinct;  // distinct corners once a corner repeated right after itself is taken once
};

void PrintTo(const Degenerate& d, std::ostream* os) { *os << d.what; }

std::vector<int32_t> Upto(int32_t n) {
  std::vector<int32_t> r(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) r[size_t(i)] = i;
  return r;
}

std::vector<Vector> Scattered(int n) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Vector> points;
  for (int i = 0; i < n; ++i) points.push_back(Vector{unit(random), unit(random), 0.1f * unit(random)});
  return points;
}

std::vector<Vector> OnALine(int n) {
  std::vector<Vector> points;
  for (int i = 0; i < n; ++i) points.push_back(Vector{float(i % 4), float(i % 4), 0});
  return points;
}

class FaceSplitDegenerate : public ::testing::TestWithParam<Degenerate> {};

TEST_P(FaceSplitDegenerate, StillKeepsEveryCornerJoined) {
  // No tiling to keep, but the module must still see every corner, in
  // triangles of the face's own corners, joined by shared sides.
  const Degenerate& d = GetParam();
  std::vector<Polygon> pieces;
  SplitFace(d.corners.data(), d.corners.size(), d.points, pieces);
  ASSERT_EQ(pieces.size(), d.distinct - 2);
  const std::set<int32_t> own(d.corners.begin(), d.corners.end());
  std::set<int32_t> used;
  std::map<std::pair<int32_t, int32_t>, int> sides;
  for (const Polygon& p : pieces) {
    EXPECT_EQ(p.c, p.d);
    for (int32_t corner : {p.a, p.b, p.c}) EXPECT_EQ(own.count(corner), 1u) << corner;
    used.insert({p.a, p.b, p.c});
    for (auto [from, to] : {std::pair{p.a, p.b}, std::pair{p.b, p.c}, std::pair{p.c, p.a}})
      ++sides[{std::min(from, to), std::max(from, to)}];
  }
  EXPECT_EQ(used, own) << "every corner is in a piece";
  if (own.size() == d.distinct) {
    size_t shared = 0;
    for (const auto& [side, count] : sides) shared += count >= 2;
    EXPECT_EQ(shared, d.distinct - 3) << "the pieces form one chain of shared sides";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceSplitDegenerate,
    ::testing::Values(
        // No proper ear exists: the most convex corner is cut each time.
        Degenerate{"all corners on one line, back and forth", OnALine(7), Upto(7), 7},
        Degenerate{"3000 corners on one line", OnALine(3000), Upto(3000), 3000},
        Degenerate{"all corners at one point", std::vector<Vector>(9, Vector{1, 2, 3}), Upto(9), 9},
        Degenerate{"bow-tie of 6 corners",
                   {{0, 0, 0}, {1, 0.5f, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0.5f, 0.01f}, {0, 1, 0}}, Upto(6), 6},
        Degenerate{"800 scattered corners, crossing itself everywhere", Scattered(800), Upto(800), 800},
        Degenerate{"a corner repeated away from its neighbours",
                   {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}},
                   {0, 1, 2, 0, 3, 4}, 6}));

}  // namespace
