// The OBJ parser on one part of a large text in memory: a 1000 x 1000 quad
// grid (v and f lines, as bench/grid_obj.py writes it), and the same grid
// with a vt and a vn line per vertex and g, usemtl and s lines per row, so
// that every statement is looked up in the statement table. Read the CPU
// column (processor time per part; on a shared machine the wall time also
// counts other processes). Reading the file and the join are not measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "runner/obj/obj_parser.h"

namespace {

constexpr int kSide = 1000;

std::string Grid(bool mixed) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> height(-0.25, 0.25);
  std::string text;
  char line[128];
  for (int j = 0; j <= kSide; ++j)
    for (int i = 0; i <= kSide; ++i) {
      std::snprintf(line, sizeof line, "v %d %.6f %d\n", i, height(random), j);
      text += line;
      if (mixed) {
        std::snprintf(line, sizeof line, "vt %.3f %.3f\nvn 0 1 0\n", double(i) / kSide,
                      double(j) / kSide);
        text += line;
      }
    }
  for (int j = 0; j < kSide; ++j) {
    if (mixed) {
      std::snprintf(line, sizeof line, "g row%d\nusemtl m%d\ns %d\n", j, j % 7, j % 3);
      text += line;
    }
    for (int i = 0; i < kSide; ++i) {
      const int a = j * (kSide + 1) + i + 1;
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, a + 1, a + kSide + 2, a + kSide + 1);
      text += line;
    }
  }
  return text;
}

void Parse(benchmark::State& state, bool mixed) {
  const std::string text = Grid(mixed);
  for (auto _ : state) {
    runner::ObjPart part;
    runner::ParsePart(text.data(), text.data(), text.data() + text.size(), true, part, nullptr);
    if (part.problem) state.SkipWithError(part.problem->message.c_str());
    benchmark::DoNotOptimize(part.polygons.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void ObjParseGrid1M(benchmark::State& state) { Parse(state, false); }
void ObjParseMixedGrid1M(benchmark::State& state) { Parse(state, true); }

}  // namespace

BENCHMARK(ObjParseGrid1M)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjParseMixedGrid1M)->Iterations(10)->Unit(benchmark::kMillisecond);
