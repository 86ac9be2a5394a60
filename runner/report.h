// The runner's report: per run its regions (polygons, points moved, flatness
// before and after), totals and times; as text or as one JSON object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/mesh.h"
#include "runner/obj_statements.h"
#include "runner/regions.h"

namespace runner {

struct RunReport {
  std::string name;
  size_t points = 0;
  size_t polygons = 0;       // the file's faces
  size_t hostPolygons = 0;   // what the host received: split faces give several
  size_t splitFaces = 0;     // faces of more than four corners
  size_t lineElements = 0;   // l lines, not flattened
  size_t pointElements = 0;  // p lines, not flattened
  StatementTallies unknownStatements, supersededStatements;  // not read
  int64_t selected = 0;      // faces
  size_t segments = 0;
  Matrix matrix = IdentityMatrix();
  std::vector<RegionReport> regions;
  int64_t pointsMoved = 0;  // distinct points
  int64_t facesFlattened = 0;  // distinct faces in any region
  std::vector<FaceInRegions> facesInSeveralRegions;
  bool undoChecked = false;
};

struct Report {
  std::string input;   // empty: the demo mesh
  std::string module;
  std::string output;  // empty: nothing written
  std::vector<RunReport> runs;
  double loadSeconds = 0;
  double startSeconds = 0;      // the module's load, start-up and registration
  double executeSeconds = 0;    // all Execute calls
  double adjacencyBuildSeconds = 0;  // the stand-in host's neighbour builds within them
  double writeSeconds = 0;
};

// Text for people on out (stdout, or stderr when the mesh goes to stdout);
// regions beyond a screenful are summarised.
void PrintText(const Report& report, FILE* out);
// The same as one JSON object on stdout, every region listed.
void PrintJson(const Report& report);
// A failed run as one JSON object on stdout: the exit code, its meaning and
// the message.
void PrintJsonError(int exitCode, const std::string& message);

}  // namespace runner
