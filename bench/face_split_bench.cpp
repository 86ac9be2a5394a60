// The runner's splitting of one large face into triangles, per corner: a
// circle, a star whose every corner has a random radius between 0.5 and 1
// (half its corners reflex, long thin triangles across its spikes), and a
// comb (a quarter of its corners reflex, in one row), at 10k, 100k and 1M
// corners. The face is tilted out of the coordinate planes, as faces in
// files are; the time covers the whole split (projection, the corners'
// trees and the clipping), not the making of the face.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "runner/split/face_split.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Vector Tilted(double x, double y) {
  return Vector{float(x), float(0.8 * y), float(0.6 * y + 0.3 * x)};
}

std::vector<Vector> Circle(size_t n) {
  std::vector<Vector> points;
  for (size_t i = 0; i < n; ++i) {
    const double angle = 2 * kPi * double(i) / double(n);
    points.push_back(Tilted(std::cos(angle), std::sin(angle)));
  }
  return points;
}

std::vector<Vector> JitteredStar(size_t n) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> radius(0.5, 1.0);
  std::vector<Vector> points;
  for (size_t i = 0; i < n; ++i) {
    const double angle = 2 * kPi * double(i) / double(n), r = radius(random);
    points.push_back(Tilted(r * std::cos(angle), r * std::sin(angle)));
  }
  return points;
}

// Teeth of height 2 on a bar of height 1, as in the unit tests.
std::vector<Vector> Comb(size_t n) {
  const size_t teeth = (n - 3) / 4;
  std::vector<Vector> points = {Tilted(0, 0), Tilted(2.0 * double(teeth), 0)};
  for (size_t k = teeth; k-- > 0;) {
    points.push_back(Tilted(2.0 * double(k) + 2, 3));
    points.push_back(Tilted(2.0 * double(k) + 1, 3));
    points.push_back(Tilted(2.0 * double(k) + 1, 1));
    if (k > 0) points.push_back(Tilted(2.0 * double(k), 1));
  }
  points.push_back(Tilted(0, 1));
  return points;
}

void Split(benchmark::State& state, std::vector<Vector> (*shape)(size_t)) {
  const std::vector<Vector> points = shape(size_t(state.range(0)));
  std::vector<int32_t> corners(points.size());
  for (size_t i = 0; i < corners.size(); ++i) corners[i] = int32_t(i);
  std::vector<Polygon> pieces;
  for (auto _ : state) {
    pieces.clear();
    runner::SplitFace(corners.data(), corners.size(), points, pieces);
    benchmark::DoNotOptimize(pieces.data());
    if (pieces.size() != corners.size() - 2) state.SkipWithError("not n - 2 triangles");
  }
  state.counters["per_corner"] = benchmark::Counter(
      double(corners.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SplitCircle(benchmark::State& state) { Split(state, Circle); }
void SplitJitteredStar(benchmark::State& state) { Split(state, JitteredStar); }
void SplitComb(benchmark::State& state) { Split(state, Comb); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(SplitCircle)->Apply(Sizes);
BENCHMARK(SplitJitteredStar)->Apply(Sizes);
BENCHMARK(SplitComb)->Apply(Sizes);
