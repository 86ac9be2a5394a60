// The polygon mesh the runner hands to the stand-in host: points, polygons
// as the host holds them (a triangle has c == d), and the file's faces over
// them. A face of more than four corners reaches the host as several
// polygons that tile it; faces, not polygons, are what selections, named
// sets and the report speak of.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_types.h"

namespace runner {

using FaceRange = std::pair<int32_t, int32_t>;  // first and last face, inclusive

// Faces that share a name: an OBJ group (g), object (o) or material (usemtl).
struct NamedFaces {
  std::string name;
  std::vector<FaceRange> ranges;  // ascending, not overlapping
  int64_t FaceCount() const {
    int64_t n = 0;
    for (const FaceRange& r : ranges) n += int64_t(r.second) - r.first + 1;
    return n;
  }
};

struct Mesh {
  std::vector<Vector> points;
  std::vector<Polygon> polygons;
  // Face f is polygons [faceStarts[f], faceStarts[f + 1]). Empty when every
  // face is one polygon (no face was split), the common case.
  std::vector<int32_t> faceStarts;
  std::vector<NamedFaces> groups;     // in order of first appearance
  std::vector<NamedFaces> objects;    // ...
  std::vector<NamedFaces> materials;  // ...

  size_t FaceCount() const { return faceStarts.empty() ? polygons.size() : faceStarts.size() - 1; }
  int32_t FirstPolygon(int32_t face) const {
    return faceStarts.empty() ? face : faceStarts[size_t(face)];
  }
  int32_t PolygonEnd(int32_t face) const {
    return faceStarts.empty() ? face + 1 : faceStarts[size_t(face) + 1];
  }
  // The face a polygon belongs to.
  int32_t FaceOf(int32_t polygon) const;
};

// The identity: offset 0 and the three unit axes.
inline Matrix IdentityMatrix() { return Matrix{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

}  // namespace runner
