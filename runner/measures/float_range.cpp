#include "runner/measures/float_range.h"

#include <cfloat>

namespace runner {

namespace {

// As the command evaluates it, in float, left to right (the build never
// contracts to fused multiply-adds): ((p.x axisX + offset) + p.y axisY) +
// p.z axisZ, per component.
Vector ToWorldInFloat(const Matrix& m, const Vector& p) {
  return {((p.x * m.axisX.x + m.offset.x) + p.y * m.axisY.x) + p.z * m.axisZ.x,
          ((p.x * m.axisX.y + m.offset.y) + p.y * m.axisY.y) + p.z * m.axisZ.y,
          ((p.x * m.axisX.z + m.offset.z) + p.y * m.axisY.z) + p.z * m.axisZ.z};
}

void Check(const Vector& from, const Vector& to, DiagonalRange* range) {
  const Vector d = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float squared = (d.x * d.x + d.y * d.y) + d.z * d.z;
  if (squared > FLT_MAX) range->overflow = true;
  if (squared == 0.0f && (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f)) range->underflow = true;
}

}  // namespace

DiagonalRange SquaredDiagonalRange(const int32_t* region, size_t count,
                                   const std::vector<Polygon>& polygons,
                                   const std::vector<Vector>& points, const Matrix& matrix) {
  const uint32_t limit = uint32_t(points.size());
  DiagonalRange range;
  for (size_t k = 0; k < count; ++k) {
    const Polygon& p = polygons[size_t(region[k])];
    if (uint32_t(p.a) >= limit || uint32_t(p.b) >= limit || uint32_t(p.c) >= limit ||
        uint32_t(p.d) >= limit)
      continue;  // the command leaves such a polygon out
    const Vector a = ToWorldInFloat(matrix, points[size_t(p.a)]);
    const Vector b = ToWorldInFloat(matrix, points[size_t(p.b)]);
    const Vector c = ToWorldInFloat(matrix, points[size_t(p.c)]);
    const Vector d = ToWorldInFloat(matrix, points[size_t(p.d)]);
    Check(b, d, &range);  // for a triangle (c == d), the side b->c
    Check(a, c, &range);
  }
  return range;
}

}  // namespace runner
