#include "runner/mesh/mesh.h"

#include <algorithm>

namespace runner {

int32_t Mesh::FaceOf(int32_t polygon) const {
  if (faceStarts.empty()) return polygon;
  // The last face starting at or before the polygon.
  auto after = std::upper_bound(faceStarts.begin(), faceStarts.end(), polygon);
  return int32_t(after - faceStarts.begin()) - 1;
}

}  // namespace runner
