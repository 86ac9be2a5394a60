// Reads an OBJ file into a Mesh in one pass over its bytes, strictly: every
// face needs three corners or more whose references exist, every vertex
// line three finite numbers, and the file at least one face. Any problem is
// an input error naming the file and line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/obj/file_text.h"
#include "runner/mesh/mesh.h"
#include "runner/obj/obj_statements.h"

namespace runner {

struct ObjFile {
  std::string path;  // as named in messages and the report ("-" is stdin)
  FileText bytes;    // the file exactly as read; the writer copies from it
  size_t textStart = 0;  // where the OBJ text starts: past a byte-order mark
  // Per vertex, in file order: the offset in bytes of its x coordinate.
  std::vector<size_t> coordinateOffsets;
  size_t lineCount = 0;
  size_t texcoords = 0, normals = 0;
  size_t lineElements = 0;   // l lines: not flattened, counted for the report
  size_t pointElements = 0;  // p lines: the same
  size_t splitFaces = 0;     // faces of more than four corners
  // Statements not read: unknown ones and the superseded bsp, bzp, cdc,
  // cdp and res.
  StatementTallies unknownStatements, supersededStatements;
  Mesh mesh;
};

// Reads and parses path ("-": standard input). showProgress: progress may
// be drawn (not quiet). Throws Failure (kExitInput) on any problem.
ObjFile ReadObj(const std::string& path, bool showProgress);

// Refuses a file of another kind from its head (its first bytes, at least
// kHeadBytesTold of them or the whole file; total its size when known, else
// UINT64_MAX): by its content, and by its first statement when the head
// holds it whole. Throws Failure (kExitInput).
void CheckObjHead(const std::string& name, const char* head, size_t size, uint64_t total);

// Parses file.bytes (file.path set) from start with the text cut into
// parts at cuts (offsets of statement starts, ascending, after start),
// one part after the other: what a large file's two parts do side by side,
// at any cut. For tests and the fuzzer. Throws Failure like ReadObj.
void ParseObjInParts(ObjFile& file, size_t start, const std::vector<size_t>& cuts);

// The name of path in messages: "stdin" for "-".
std::string InputName(const std::string& path);

}  // namespace runner
