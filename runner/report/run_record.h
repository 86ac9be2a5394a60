// The record of what one invocation of the runner did: per run the file's
// counts, the regions with their measures, and the totals and times. It is
// made once, here; the text report, --json and the page are views of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/mesh/mesh.h"
#include "runner/driver/module_run.h"
#include "runner/obj/obj_reader.h"
#include "runner/check/planarity_check.h"
#include "runner/measures/region_measures.h"

namespace runner {

struct RunRecord {
  std::string name;
  size_t faces = 0;          // the file's faces
  size_t hostPolygons = 0;   // what the host received: a split face gives several
  size_t points = 0;
  size_t splitFaces = 0;     // faces of more than four corners
  size_t lineElements = 0;   // l lines, not flattened
  size_t pointElements = 0;  // p lines, not flattened
  StatementTallies unknownStatements, supersededStatements;  // not read
  int64_t selected = 0;      // faces
  size_t segments = 0;
  Matrix matrix = IdentityMatrix();
  RunMeasures measures;      // the regions, points moved, faces flattened
  bool undoChecked = false;
  std::optional<PlanarityCheck> check;  // --check TOL only
};

struct Times {
  double load = 0;
  double moduleStart = 0;     // the module's load, start-up and registration
  double execute = 0;         // all Execute calls, less the runner's labelling within them
  // Within execute, the stand-in host's services: the neighbour builds, the
  // undo snapshots, the checks of the module's point writes, and the
  // neighbour tables' release.
  double neighbourBuild = 0;
  double undoSnapshot = 0;
  double writeChecks = 0;
  double neighbourFree = 0;
  double hostServices = 0;    // their sum
  double moduleOwn = 0;       // execute less hostServices: the module's own work
  double regionLabels = 0;    // the runner's labelling within the calls, not in execute
  double write = 0;           // the mesh; only when one was written
};

// Minor page faults: first touches of fresh memory, counted on the thread
// that makes them.
struct PageFaults {
  int64_t wholeRun = 0;      // the process, until the record is complete
  int64_t execute = 0;       // as Times::execute, and split as it is
  int64_t hostServices = 0;
  int64_t moduleOwn = 0;
  int64_t regionLabels = 0;
};

struct Totals {
  size_t regions = 0;
  int64_t facesFlattened = 0;  // a face in several regions counts once
  int64_t pointsMoved = 0;     // distinct points, summed over the runs' objects
  // --check: every run's faces and regions within TOL; none without --check.
  std::optional<bool> withinTolerance;
};

struct Record {
  std::string input;   // empty: the demo mesh
  std::string module;
  std::string output;  // empty: nothing written
  std::vector<RunRecord> runs;
  Totals totals;
  Times seconds;
  PageFaults pageFaults;
};

// One run's record from its job, the module's result for it and, for a
// file, what the file holds beyond the mesh (nullptr: the demo). Measures
// the regions, and with a checkTolerance above 0 (--check) checks the
// selected faces and the regions against it.
RunRecord RecordRun(const Job& job, const JobResult& done, const ObjFile* file,
                    double checkTolerance = 0);

// Completes record, whose names and load and write times are set, with the
// runs, the module's times from result and the totals over the runs.
void CompleteRecord(Record& record, std::vector<RunRecord> runs, const ModuleRunResult& result);

}  // namespace runner
