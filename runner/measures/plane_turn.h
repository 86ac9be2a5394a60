// How well a region's plane is determined. The command's plane is
// perpendicular to the normalised sum of its polygons' unit normals, each
// computed in float from the polygon's two diagonals; every polygon counts
// alike, however thin. Where the normals nearly cancel (a closed box) or
// come from slivers whose direction rounding decides, a turn of the object
// can turn the result's plane: the command's defined behaviour, which the
// report points out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_types.h"

namespace runner {

struct PlaneTurn {
  double normalAgreement = 0;  // |sum of unit normals| / polygons that have one
  double boundDegrees = 0;     // how far rounding can turn the plane (90: anywhere)
  // Polygons with no normal at all (corners on one point or one line),
  // which the agreement leaves out; when every polygon is one, the region
  // has no plane.
  size_t polygons = 0, degenerate = 0;
  bool NoPlane() const { return polygons > 0 && degenerate == polygons; }
};

// For the polygons polygons[region[0 .. count)] of points under matrix, in
// double precision. Each unit normal's rounding error is bounded from the
// float arithmetic the command performs: a world coordinate of magnitude M
// is rounded by up to 2 M ulp-units (eps = 2^-24) per operation, so a
// diagonal of length L points off by up to 8 eps M / L + 2 eps, and their
// cross product's direction by the sum of both, plus 4 eps, divided by the
// sine between the diagonals (at most 2: any direction). The sum of unit
// normals, of length S, is then off by at most D, the sum of those errors,
// and its direction by asin(D / S) (90 degrees when D >= S).
PlaneTurn PlaneTurnBound(const int32_t* region, size_t count, const std::vector<Polygon>& polygons,
                         const std::vector<Vector>& points, const Matrix& matrix);

}  // namespace runner
