// The polygon mesh the runner hands to the stand-in host: points, polygons
// as the host holds them (a triangle has c == d), and the file's faces over
// them. A face of more than four corners reaches the host as several
// polygons that tile it; faces, not polygons, are what selections, named
// sets and the report speak of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_types.h"
#include "runner/mesh/named_set_kinds.h"

namespace runner {

using FaceRange = std::pair<int32_t, int32_t>;  // first and last face, inclusive

// Faces that share a name: a named set of one kind (named_set_kinds.h), such
// as an OBJ group (g).
struct NamedFaces {
  std::string name;
  std::vector<FaceRange> ranges;  // ascending, not overlapping
  int64_t FaceCount() const {
    int64_t n = 0;
    for (const FaceRange& r : ranges) n += int64_t(r.second) - r.first + 1;
    return n;
  }
};

// A face's corners as the file lists them (point indices, in file order):
// a view of the mesh's corner pool, or a copy of its polygon's corners.
class FaceCornerList {
 public:
  FaceCornerList(const int32_t* pool, size_t count) : pool_(pool), count_(count) {}
  explicit FaceCornerList(const Polygon& polygon)
      : count_(polygon.c == polygon.d ? 3 : 4), own_{polygon.a, polygon.b, polygon.c, polygon.d} {}
  size_t size() const { return count_; }
  const int32_t* begin() const { return pool_ != nullptr ? pool_ : own_; }
  const int32_t* end() const { return begin() + count_; }
  int32_t operator[](size_t k) const { return begin()[k]; }

 private:
  const int32_t* pool_ = nullptr;
  size_t count_;
  int32_t own_[4] = {};
};

struct Mesh {
  std::vector<Vector> points;
  std::vector<Polygon> polygons;
  // Face f is polygons [faceStarts[f], faceStarts[f + 1]). Empty when every
  // face is one polygon (no face was split), the common case.
  std::vector<int32_t> faceStarts;
  // The file's own corners of the faces whose polygons cannot give them:
  // those of more than four corners, which became several polygons, and a
  // quad whose last two corners are the same, whose polygon reads as a
  // triangle; face after face, in file order. Face f's are
  // cornerPool[cornerStarts[f], cornerStarts[f + 1]), its polygon's when
  // that is empty. Both empty when every face is its polygon, so that a
  // file of triangles and quads pays nothing for them.
  std::vector<int32_t> cornerPool;
  std::vector<size_t> cornerStarts;
  // Per kind, the sets in order of first appearance.
  PerNamedSetKind<std::vector<NamedFaces>> namedSets;

  size_t FaceCount() const { return faceStarts.empty() ? polygons.size() : faceStarts.size() - 1; }
  int32_t FirstPolygon(int32_t face) const {
    return faceStarts.empty() ? face : faceStarts[size_t(face)];
  }
  int32_t PolygonEnd(int32_t face) const {
    return faceStarts.empty() ? face + 1 : faceStarts[size_t(face) + 1];
  }
  // The face a polygon belongs to.
  int32_t FaceOf(int32_t polygon) const;
  // The face's corners as the file lists them.
  FaceCornerList FaceCorners(int32_t face) const {
    if (!cornerStarts.empty()) {
      const size_t first = cornerStarts[size_t(face)], end = cornerStarts[size_t(face) + 1];
      if (end > first) return FaceCornerList(cornerPool.data() + first, end - first);
    }
    return FaceCornerList(polygons[size_t(FirstPolygon(face))]);
  }
};

// The identity: offset 0 and the three unit axes.
inline Matrix IdentityMatrix() { return Matrix{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

}  // namespace runner
