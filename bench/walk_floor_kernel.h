// The floor a whole runner run is measured against: the bench's floor
// arithmetic (floor_kernel.h) plus the walk the command makes, without a
// host. Per selected polygon in segment order, an unvisited one seeds a
// region; the region is gathered depth-first over a neighbour table built
// beforehand (visited marks, an explicit stack, no recursion), then fitted
// and projected with the floor's arithmetic in walk order.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "bench/meshes.h"

namespace bench {

// Per polygon its four neighbours across its sides; -1 for none.
typedef std::vector<std::array<int32_t, 4>> NeighbourTable;

// What the walk keeps between regions, sized once for a polygon count and
// reused by every pass: the marks, the collection stack and the region's
// polygon list.
struct WalkScratch {
  explicit WalkScratch(size_t polygonCount)
      : marks(polygonCount), stack(polygonCount), region(polygonCount) {}
  std::vector<int32_t> marks;
  std::vector<std::pair<int32_t, int32_t>> stack;  // polygon, next side
  std::vector<int32_t> region;
};

// One pass: clears the marks, walks the segments and flattens every region
// into points. Returns the number of regions.
int64_t WalkFloorFlatten(const Matrix& world, const Polygon* polygons, Vector* points,
                         const NeighbourTable& neighbours, const Segments& segments,
                         WalkScratch* scratch);

}  // namespace bench
