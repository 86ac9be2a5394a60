// --check's measure of one face, per face: the largest distance of its
// corners to their least-squares plane (and a quad's diagonal distance), on
// a grid of noisy quads (every point off the plane by up to 0.02 of the
// spacing), in the identity's world and under a turned and moved matrix.
// The time covers MeasureFace alone, not the making of the grid.
#include <benchmark/benchmark.h>

#include <random>

#include "runner/check/face_flatness.h"

namespace {

runner::Mesh NoisyQuadGrid(int side) {
  runner::Mesh mesh;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  for (int j = 0; j <= side; ++j)
    for (int i = 0; i <= side; ++i) mesh.points.push_back(Vector{float(i), float(j), noise(random)});
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int32_t p = j * (side + 1) + i;
      mesh.polygons.push_back(Polygon{p, p + 1, p + side + 2, p + side + 1});
    }
  return mesh;
}

void MeasureFaces(benchmark::State& state, const Matrix& matrix) {
  const runner::Mesh mesh = NoisyQuadGrid(int(state.range(0)));
  const runner::ToWorld world(matrix);
  const int32_t faces = int32_t(mesh.FaceCount());
  double largest = 0;
  for (auto _ : state) {
    for (int32_t f = 0; f < faces; ++f) {
      const runner::FaceFlatness flatness = runner::MeasureFace(mesh, f, world);
      if (flatness.distance > largest) largest = flatness.distance;
    }
    benchmark::DoNotOptimize(largest);
  }
  state.counters["per_face"] = benchmark::Counter(double(faces), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

void FaceFlatnessIdentity(benchmark::State& state) { MeasureFaces(state, runner::IdentityMatrix()); }

void FaceFlatnessTurned(benchmark::State& state) {
  // Turned 30 degrees about x and moved, as the demo's second run.
  MeasureFaces(state, Matrix{{10, -4, 2}, {1, 0, 0}, {0, 0.866025404f, 0.5f}, {0, -0.5f, 0.866025404f}});
}

}  // namespace

BENCHMARK(FaceFlatnessIdentity)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(FaceFlatnessTurned)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
