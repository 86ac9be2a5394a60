// One stretch of an OBJ text, parsed on its own: a large file is cut at a
// statement start and its two parts are parsed side by side, then joined
// (obj_reader.cpp). What a part cannot know alone, because it depends on the
// parts before it, is kept for the join: its first line's number, the
// elements defined above it, and the names in force when it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "runner/mesh/named_set_kinds.h"
#include "runner/obj/obj_statements.h"
#include "runner/base/progress.h"

namespace runner {

// A named-set statement (g, o, usemtl, ...): from face on, the faces belong
// to names (none: to no set of that kind).
struct NameSwitch {
  int32_t face;
  std::vector<std::string> names;
};

// A problem at a line of the part (1-based within the part).
struct PartProblem {
  size_t line;
  std::string message;  // without the file and line
};

// The largest 1-based reference of one kind and the line holding it.
struct LargestReference {
  int32_t value = 0;
  size_t line = 0;
};

// A negative (relative) reference that reaches above the part: whether it
// exists depends on the elements the earlier parts define.
struct ReachAbove {
  size_t line;
  int32_t raw;          // as written
  size_t aboveInPart;   // elements of its kind above it within the part
  int kind;             // 0 vertex, 1 texture coordinate, 2 normal
};

// A face whose polygon cannot give its corners, which cornerPool keeps: one
// of more than four corners, split once every point is known, or a quad
// whose polygon may read as a triangle (count 4), kept whole.
struct LongFace {
  size_t face;   // within the part
  size_t first;  // in cornerPool
  size_t count;
};

struct ObjPart {
  std::vector<Vector> points;
  std::vector<size_t> coordinateOffsets;  // from the start of the whole text
  std::vector<Polygon> polygons;          // a long face holds a placeholder
  std::vector<int32_t> cornerPool;        // the corners of the long faces, in order
  std::vector<LongFace> longFaces;
  // Vertex indices resolved against the part's own vertices from a
  // relative reference, to which the earlier parts' vertex count is added at
  // the join: in polygons (polygon * 4 + corner) and in cornerPool (its
  // positions). Relative references in the first part are final.
  std::vector<size_t> polygonSlots, poolSlots;
  std::vector<ReachAbove> reachAbove;
  PerNamedSetKind<std::vector<NameSwitch>> switches;
  LargestReference largest[3];  // vertex, texture coordinate, normal
  size_t lines = 0, texcoords = 0, normals = 0, lineElements = 0, pointElements = 0;
  // Statements not read: unknown ones, and the superseded bsp, bzp, cdc,
  // cdp and res (lines within the part).
  StatementTallies unknown, superseded;
  // The first statement's line and whether it is an OBJ statement (a text
  // that starts with something else is no OBJ file).
  size_t firstStatementLine = 0;
  std::string firstStatement;
  bool firstStatementKnown = true;
  std::optional<PartProblem> problem;  // the part stops at its first
};

// The problem of a text with too many kinds of unknown statement, the last
// one keyword.
std::string TooManyKinds(const std::string& keyword);

// Parses text [begin, end) into part, which must be empty; begin is the
// start of a statement (never the line after one ending in a continuation).
// first: this is the file's first part, whose relative references are
// checked at once. progress may be null.
void ParsePart(const char* base, const char* begin, const char* end, bool first, ObjPart& part,
               Progress* progress);

}  // namespace runner
