// Small meshes the tests build: their points, polygons (a triangle has
// c == d) and selection segments.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "host/host_types.h"

namespace test_support {

inline const Matrix kIdentity = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct Mesh {
  const char* name;
  std::vector<Vector> points;
  std::vector<Polygon> polygons;
  std::vector<std::pair<int32_t, int32_t>> segments;
};

// gtest prints a failing case's mesh by its name.
inline void PrintTo(const Mesh& mesh, std::ostream* out) { *out << mesh.name; }

// Heights that differ from point to point without a pattern, so no two
// neighbouring polygons lie in one plane and every flattened point moves.
inline float Bumpy(int32_t i) { return 0.125f * float((i * 7 + 3) % 5) - 0.25f; }

// A strip of n quads along x from x0; quad i shares its side b-c with quad
// i + 1, so a depth-first walk from quad 0 goes n deep. Point p has height
// height(p). Nothing is selected.
//
//   1---3---5 ...
//   |   |   |
//   0---2---4 ...
template <typename Height>
inline Mesh Strip(const char* name, int32_t n, Height height, float x0 = 0.0f) {
  Mesh mesh{name, {}, {}, {}};
  mesh.points.reserve(size_t(n + 1) * 2);
  for (int32_t i = 0; i <= n; ++i) {
    mesh.points.push_back({x0 + float(i), height(2 * i), 0});
    mesh.points.push_back({x0 + float(i), height(2 * i + 1), 1});
  }
  mesh.polygons.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) mesh.polygons.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
  return mesh;
}

// The strip with Bumpy heights.
inline Mesh Strip(const char* name, int32_t n, float x0 = 0.0f) { return Strip(name, n, Bumpy, x0); }

// Appends other's points and polygons (indices shifted) to mesh.
inline void Join(Mesh* mesh, const Mesh& other) {
  const int32_t shift = int32_t(mesh->points.size());
  mesh->points.insert(mesh->points.end(), other.points.begin(), other.points.end());
  for (Polygon p : other.polygons)
    mesh->polygons.push_back({p.a + shift, p.b + shift, p.c + shift, p.d + shift});
}

// Three cells in a row: a quad, two triangles splitting the middle cell, a
// quad; all four polygons are linked into one region.
//
//   4---5---6---7
//   | 0 |1 /| 3 |     polygon 1 = (1, 2, 6), polygon 2 = (1, 6, 5)
//   |   | / |   |
//   0---1---2---3
inline Mesh TrianglesAndQuads() {
  Mesh mesh{"triangles and quads", {}, {}, {{0, 3}}};
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t i = 0; i < 4; ++i) mesh.points.push_back({float(i), Bumpy(i + 4 * row), float(row)});
  mesh.polygons = {{0, 1, 5, 4}, {1, 2, 6, 6}, {1, 6, 5, 5}, {2, 3, 7, 6}};
  return mesh;
}

// n quads with points of their own (no two share a side or a point), each
// with its corner c raised by raise(k), so that a quad that is flattened
// always moves point 4k + 2. Quad k lies at x = 3k. Nothing is selected.
//
//   3---2'
//   |   |
//   0---1
template <typename Raise>
inline Mesh SeparateQuads(int32_t n, Raise raise) {
  Mesh mesh{"separate quads", {}, {}, {}};
  for (int32_t k = 0; k < n; ++k) {
    const float x = 3.0f * float(k);
    mesh.points.push_back({x, 0, 0});
    mesh.points.push_back({x + 1, 0, 0});
    mesh.points.push_back({x + 1, raise(k), 1});
    mesh.points.push_back({x, 0, 1});
    mesh.polygons.push_back({4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3});
  }
  return mesh;
}

// A grid of columns x rows quads in the xz plane, heights from height(i, j);
// nothing is selected.
// Point (i, j) is i + j * (columns + 1); quad (i, j) runs (i,j), (i+1,j),
// (i+1,j+1), (i,j+1), so that neighbouring quads share a side.
//
//   j+1  3---2
//        |   |
//   j    0---1
//        i   i+1
template <typename Height>
inline Mesh Grid(int32_t columns, int32_t rows, Height height) {
  Mesh mesh{"grid", {}, {}, {}};
  for (int32_t j = 0; j <= rows; ++j)
    for (int32_t i = 0; i <= columns; ++i) mesh.points.push_back({float(i), height(i, j), float(j)});
  const int32_t stride = columns + 1;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < columns; ++i) {
      const int32_t p = i + j * stride;
      mesh.polygons.push_back({p, p + 1, p + 1 + stride, p + stride});
    }
  return mesh;
}

// 0, 1, ..., count - 1.
inline std::vector<int32_t> AllPolygons(size_t count) {
  std::vector<int32_t> all;
  for (size_t i = 0; i < count; ++i) all.push_back(int32_t(i));
  return all;
}

}  // namespace test_support
