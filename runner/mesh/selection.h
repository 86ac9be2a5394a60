// The selection from --select specs: all | none | face ranges such as
// 0-99,250,300-310 (0-based, in file order) | a named set by its kind's
// prefix, such as group:NAME (named_set_kinds.h). Several specs select
// their union. Specs speak of the file's
// faces; the host receives the polygons of the selected faces (all pieces
// of a split face) as segments.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/mesh/mesh.h"

namespace runner {

using Segment = std::pair<int32_t, int32_t>;  // first and last polygon, inclusive

// The selected faces' polygons as maximal runs, ascending. No specs selects
// all. meshName names the mesh in messages. Throws Failure (kExitInput) for
// a malformed spec, an unknown name or an index beyond the last face; the
// message lists what exists.
std::vector<Segment> SelectFaces(const std::vector<std::string>& specs, const Mesh& mesh,
                                 const std::string& meshName);

}  // namespace runner
