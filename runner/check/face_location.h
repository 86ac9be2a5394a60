// Where a face is, for the faces --check lists: its number (0-based in
// file order, as --select takes it, so a listed face can be passed back),
// the line of its keyword, and every named set it is in, of the kinds that
// locate a face (groups, objects and materials).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/mesh/mesh.h"

namespace runner {

struct FaceLocation {
  int32_t face = 0;
  size_t line = 0;  // 1-based; 0 where the mesh comes from no file (the demo)
  // Per kind of named set, the names of those the face is in; empty for
  // the kinds that do not locate a face.
  PerNamedSetKind<std::vector<std::string>> sets;
};

// The locations of faces of mesh (ascending), read from the OBJ text
// [begin, end) that gave it (begin past a byte-order mark); a null begin:
// the mesh has no text, and its faces no lines.
std::vector<FaceLocation> LocateFaces(const Mesh& mesh, const char* begin, const char* end,
                                      const std::vector<int32_t>& faces);

}  // namespace runner
