// walk_floor: times the walk floor kernel (bench/walk_floor_kernel.h) on the
// mesh of an OBJ file, all of it selected as `flatten-run --select all`
// selects it, with the identity matrix. Reading the file, building the
// neighbour table (the stand-in host's own algorithm, outside any host
// call) and restoring the points between passes are not timed.
//
//     walk_floor FILE.obj [PASSES]
//
// Prints one JSON object: the polygon and region counts and the passes'
// median and minimum wall times, and the median of their processor times.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/walk_floor_kernel.h"
#include "hostsim/hostsim.h"
#include "runner/obj/obj_reader.h"

namespace {

double Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Run(const std::string& path, int passes) {
  const runner::ObjFile file = runner::ReadObj(path, false);
  const runner::Mesh& mesh = file.mesh;
  const int32_t polygonCount = int32_t(mesh.polygons.size());
  bench::NeighbourTable neighbours;
  for (const auto& entries :
       hostsim::BuildAdjacencyEntries(int32_t(mesh.points.size()), mesh.polygons, nullptr))
    neighbours.push_back(entries);
  const bench::Segments segments = {{0, polygonCount - 1}};
  const Matrix identity = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<Vector> points = mesh.points;
  bench::WalkScratch scratch(mesh.polygons.size());
  std::vector<double> seconds, processorSeconds;
  int64_t regions = 0;
  for (int i = 0; i < passes; ++i) {
    std::copy(mesh.points.begin(), mesh.points.end(), points.begin());
    const double start = Now(CLOCK_MONOTONIC), processorStart = Now(CLOCK_THREAD_CPUTIME_ID);
    regions = bench::WalkFloorFlatten(identity, mesh.polygons.data(), points.data(), neighbours,
                                      segments, &scratch);
    processorSeconds.push_back(Now(CLOCK_THREAD_CPUTIME_ID) - processorStart);
    seconds.push_back(Now(CLOCK_MONOTONIC) - start);
  }
  const double median = Median(seconds);
  std::printf("{\"polygons\": %d, \"regions\": %lld, \"passes\": %d, \"median_seconds\": %.6f, "
              "\"min_seconds\": %.6f, \"median_processor_seconds\": %.6f, "
              "\"median_ns_per_polygon\": %.2f}\n",
              polygonCount, static_cast<long long>(regions), passes, median,
              *std::min_element(seconds.begin(), seconds.end()), Median(processorSeconds),
              median * 1e9 / polygonCount);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: walk_floor FILE.obj [PASSES]\n");
    return 2;
  }
  const int passes = argc == 3 ? std::atoi(argv[2]) : 5;
  if (passes < 1) {
    std::fprintf(stderr, "walk_floor: PASSES must be at least 1\n");
    return 2;
  }
  try {
    return Run(argv[1], passes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "walk_floor: %s\n", e.what());
    return 2;
  }
}
