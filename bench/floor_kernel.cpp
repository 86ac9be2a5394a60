// The lower bound: one straight pass, with the per-corner arithmetic of
// floor_arithmetic.h.
#include "bench/floor_kernel.h"

#include "bench/floor_arithmetic.h"
#include "geometry/vector_math.h"

namespace bench {

// Fits one plane to every selected polygon together and then projects each onto it: the first pass
// over the inclusive [first, last] segment ranges only reads corners, and the second writes them.
void FloorFlatten(const Matrix& world, const Polygon* polygons, Vector* points,
                  const Segments& segments) {
  Vector normalSum = {0.0f, 0.0f, 0.0f};
  Vector centreSum = {0.0f, 0.0f, 0.0f};
  int32_t m = 0;
  for (const auto& [first, last] : segments) {
    for (int32_t i = first; i <= last; ++i) {
      AddPolygonFit(world, points, polygons[i], &normalSum, &centreSum);
      ++m;
    }
  }
  // With nothing selected the sums stay zero, so it returns before dividing by a count of 0.
  if (m == 0) return;

  const Vector normal = Unit(normalSum);
  const float count = static_cast<float>(m);
  Vector angles;
  DirectionToAngles(&angles, &normal);
  Matrix frame;
  AnglesToMatrix(&frame, &angles, 3);
  // The plane's centre is the mean of the polygon centres: centres summing to (6, 0, 3) over 3
  // polygons give (2, 0, 1).
  frame.offset = {centreSum.x / count, centreSum.y / count, centreSum.z / count};
  Matrix toFrame;
  InvertMatrix(&toFrame, &frame);
  Matrix toObject;
  InvertMatrix(&toObject, &world);

  for (const auto& [first, last] : segments) {
    for (int32_t i = first; i <= last; ++i) {
      ProjectPolygon(world, frame, toFrame, toObject, points, polygons[i]);
    }
  }
}

}  // namespace bench
