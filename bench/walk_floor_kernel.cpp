// Tight inline code on purpose, as floor_kernel.cpp: a lower bound. The
// arithmetic per polygon is the floor's, in the same order and rounding;
// only the order of the polygons (the walk's) and the per-region frames
// differ.
#include "bench/walk_floor_kernel.h"

#include <string.h>

#include "bench/floor_arithmetic.h"
#include "geometry/vector_math.h"

namespace bench {
namespace {

// Depth-first pre-order from seed, neighbours in side order 0 to 3, as the
// command gathers a region. Returns the region's size.
int32_t Gather(int32_t seed, const NeighbourTable& neighbours, int32_t polygonCount,
               WalkScratch* s) {
  int32_t* marks = s->marks.data();
  auto* stack = s->stack.data();
  int32_t* region = s->region.data();
  int32_t size = 0, depth = 0;
  marks[seed] = 1;
  region[size++] = seed;
  stack[depth++] = {seed, 0};
  while (depth > 0) {
    auto& top = stack[depth - 1];
    const int32_t q = neighbours[size_t(top.first)][size_t(top.second)];
    if (top.second == 3) {
      --depth;
    } else {
      ++top.second;
    }
    if (static_cast<uint32_t>(q) >= static_cast<uint32_t>(polygonCount) || marks[q] != 0) continue;
    marks[q] = 1;
    region[size++] = q;
    stack[depth++] = {q, 0};
  }
  return size;
}

void FlattenRegion(const Matrix& world, const Matrix& toObject, const Polygon* polygons,
                   Vector* points, const int32_t* region, int32_t size) {
  Vector normalSum = {0.0f, 0.0f, 0.0f};
  Vector centreSum = {0.0f, 0.0f, 0.0f};
  for (int32_t k = 0; k < size; ++k) {
    AddPolygonFit(world, points, polygons[region[k]], &normalSum, &centreSum);
  }
  const Vector normal = Unit(normalSum);
  const float count = static_cast<float>(size);
  Vector angles;
  DirectionToAngles(&angles, &normal);
  Matrix frame;
  AnglesToMatrix(&frame, &angles, 3);
  frame.offset = {centreSum.x / count, centreSum.y / count, centreSum.z / count};
  Matrix toFrame;
  InvertMatrix(&toFrame, &frame);
  for (int32_t k = 0; k < size; ++k) {
    ProjectPolygon(world, frame, toFrame, toObject, points, polygons[region[k]]);
  }
}

}  // namespace

int64_t WalkFloorFlatten(const Matrix& world, const Polygon* polygons, Vector* points,
                         const NeighbourTable& neighbours, const Segments& segments,
                         WalkScratch* scratch) {
  const int32_t polygonCount = static_cast<int32_t>(neighbours.size());
  memset(scratch->marks.data(), 0, scratch->marks.size() * sizeof(int32_t));
  Matrix toObject;
  InvertMatrix(&toObject, &world);
  int64_t regions = 0;
  for (const auto& [first, last] : segments) {
    for (int32_t seed = first; seed <= last; ++seed) {
      if (scratch->marks[size_t(seed)] != 0) continue;
      const int32_t size = Gather(seed, neighbours, polygonCount, scratch);
      FlattenRegion(world, toObject, polygons, points, scratch->region.data(), size);
      ++regions;
    }
  }
  return regions;
}

}  // namespace bench
