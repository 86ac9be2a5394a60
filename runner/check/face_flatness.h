// How far a face of the file is from flat, in world space and double
// precision, for --check. One measure for every face, whatever its corners,
// so that one tolerance means one thing: the largest distance of its
// corners to their own least-squares plane. A quad also gets the distance
// between its two diagonal lines, the measure panel makers use for quads.
#pragma once

#include <cstdint>

#include "runner/mesh/mesh.h"
#include "runner/measures/world_point.h"

namespace runner {

struct FaceFlatness {
  // The largest distance of the face's distinct corners to their
  // least-squares plane: 0 for three corners (a triangle is flat).
  double distance = 0;
  bool quad = false;  // one host polygon of four corners
  // A quad's: the distance between the lines through its diagonals, 0 where
  // they are parallel. For a symmetric twist (corners alternately h above
  // and below a plane) it is 2h, twice distance.
  double diagonalDistance = 0;
};

// The distance between the line through a and c and the line through b and
// d; 0 where they are parallel (or a diagonal has no length).
double DiagonalDistance(const Point3& a, const Point3& b, const Point3& c, const Point3& d);

// Face face of mesh, its points placed by world. A face of more than four
// corners is measured on the distinct points of its pieces, which are its
// corners (each point once, however often the face passes through it).
FaceFlatness MeasureFace(const Mesh& mesh, int32_t face, const ToWorld& world);

}  // namespace runner
