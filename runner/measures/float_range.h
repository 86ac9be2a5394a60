// Whether a region's coordinates stay within the range of the command's
// float arithmetic. The command normalises each polygon's diagonals (b->d
// and a->c, in world space) through their squared lengths (x x + y y) + z z
// in float. A squared length that overflows (a diagonal longer than about
// 2^64, 1.8e19) or rounds to 0 (a diagonal shorter than about 2^-75,
// 2.6e-23, yet not zero) makes the polygon's normal zero: it then adds
// nothing to the region's plane, silently. A region all of whose polygons
// are so gets the command's default plane, whatever its shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_types.h"

namespace runner {

struct DiagonalRange {
  bool overflow = false;   // some polygon's squared diagonal length is infinite in float
  bool underflow = false;  // some polygon's nonzero diagonal has a squared length of 0 in float
};

// For the polygons polygons[region[0 .. count)] of points under matrix, in
// the command's own float arithmetic and operation order.
DiagonalRange SquaredDiagonalRange(const int32_t* region, size_t count,
                                   const std::vector<Polygon>& polygons,
                                   const std::vector<Vector>& points, const Matrix& matrix);

}  // namespace runner
