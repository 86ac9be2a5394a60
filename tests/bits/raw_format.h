// The raw files of the cross-variant bit check: meshes as the stand-in host
// receives them, and the points the command leaves. Written on one variant
// and read on every other, so everything is fixed-width and little-endian,
// whatever the machine.
//
// Mesh set ("flatmesh"), after the 8-byte magic a u32 version (1) and a u32
// mesh count, then per mesh:
//   u32 name length, the name's bytes (UTF-8, no terminator)
//   i32 point count, polygon count, segment count, neighbour override count
//   f32 x 12: the object's matrix (offset, axis x, axis y, axis z)
//   f32 x 3 per point
//   i32 x 4 per polygon (a, b, c, d as the host holds them, any value)
//   i32 x 2 per selection segment (first, last polygon)
//   i32 x 5 per neighbour override (polygon, its four entries)
// Result set ("flatbits"), after the magic a u32 version (1) and a u32 mesh
// count, then per mesh: u32 name length, the name, u32 point count, and the
// bit patterns of x, y, z per point (u32 each).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_types.h"

namespace bits_check {

struct RawMesh {
  std::string name;
  Matrix matrix;
  std::vector<Vector> points;
  std::vector<Polygon> polygons;
  std::vector<std::pair<int32_t, int32_t>> segments;
  // Neighbour table entries the host forces after building the table: they
  // fix the order in which the command walks a region.
  std::vector<std::pair<int32_t, std::array<int32_t, 4>>> adjacency;
};

struct RawResult {
  std::string name;
  std::vector<std::array<uint32_t, 3>> bits;  // x, y, z per point
};

// Each throws std::runtime_error naming the file and what is wrong: a file
// that cannot be opened, read or written, a wrong magic or version, a count
// that runs past the end, or bytes left over.
void WriteMeshes(const std::string& path, const std::vector<RawMesh>& meshes);
std::vector<RawMesh> ReadMeshes(const std::string& path);
void WriteResults(const std::string& path, const std::vector<RawResult>& results);
std::vector<RawResult> ReadResults(const std::string& path);

}  // namespace bits_check
