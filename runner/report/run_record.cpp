/*
 * Builds each run's record from its job, the module's result and the read file, then completes the
 * whole record with times summed over the jobs and totals summed over the runs. RecordRun copies
 * the counts, measures the regions and runs the planarity check when a tolerance is given;
 * CompleteRecord runs once every run is recorded and leaves the load and write times and wholeRun
 * as the caller set them.
 */
#include "runner/report/run_record.h"

#include "runner/base/display_name.h"

namespace runner {

namespace {

// Faces the segments select: they start and end on a face's first and last
// polygon.
int64_t SelectedFaces(const Mesh& mesh, const std::vector<Segment>& segments) {
  int64_t faces = 0;
  // A segment's ends lie on its first and last faces' polygons, so the count is inclusive: ends on
  // faces 4 and 9 give 6 faces.
  for (const Segment& s : segments) faces += mesh.FaceOf(s.second) - mesh.FaceOf(s.first) + 1;
  return faces;
}

}  // namespace

RunRecord RecordRun(const Job& job, const JobResult& done, const ObjFile* file,
                    double checkTolerance) {
  const Mesh& mesh = *job.mesh;
  RunRecord run;
  run.name = DisplayName(job.name);
  run.faces = mesh.FaceCount();
  run.hostPolygons = mesh.polygons.size();
  run.points = mesh.points.size();
  // For the demo (nullptr) the file's counts and tallies stay at zero and empty.
  if (file != nullptr) {
    run.splitFaces = file->splitFaces;
    run.lineElements = file->lineElements;
    run.pointElements = file->pointElements;
    run.unknownStatements = file->unknownStatements;
    run.supersededStatements = file->supersededStatements;
  }
  run.selected = SelectedFaces(mesh, job.segments);
  run.segments = job.segments.size();
  run.matrix = job.matrix;
  run.measures = MeasureRegions(done.regions, mesh, done.points, job.matrix);
  run.undoChecked = done.undoChecked;
  // A tolerance of 0 or less leaves run.check empty, which in turn keeps totals.withinTolerance
  // empty.
  if (checkTolerance > 0) {
    // The faces beyond are located in the file's text; the demo has none.
    const char* text = file != nullptr ? file->bytes.data() : nullptr;
    run.check = CheckPlanarity(checkTolerance, mesh, job.matrix, job.segments, run.measures.regions,
                               text != nullptr ? text + file->textStart : nullptr,
                               text != nullptr ? text + file->bytes.size() : nullptr);
  }
  return run;
}

void CompleteRecord(Record& record, std::vector<RunRecord> runs, const ModuleRunResult& result) {
  record.runs = std::move(runs);
  // moduleStart is assigned once; the cost fields below are summed over the jobs.
  record.seconds.moduleStart = result.startSeconds;
  Times& t = record.seconds;
  PageFaults& faults = record.pageFaults;
  for (const JobResult& done : result.jobs) {
    const ExecuteCosts& c = done.costs;
    t.execute += c.execute.seconds;
    t.neighbourBuild += c.neighbourBuild.seconds;
    t.undoSnapshot += c.host.undoSnapshot.seconds;
    t.writeChecks += c.host.writeChecks.seconds;
    t.neighbourFree += c.neighbourFree.seconds;
    t.hostServices += c.HostServices().seconds;
    t.moduleOwn += c.ModuleOwn().seconds;
    t.regionLabels += c.regionLabels.seconds;
    faults.execute += c.execute.pageFaults;
    faults.hostServices += c.HostServices().pageFaults;
    faults.moduleOwn += c.ModuleOwn().pageFaults;
    faults.regionLabels += c.regionLabels.pageFaults;
  }
  // Reset first, so the totals are sums over this record's runs alone.
  record.totals = Totals{};
  for (const RunRecord& run : record.runs) {
    record.totals.regions += run.measures.regions.size();
    record.totals.facesFlattened += run.measures.facesFlattened;
    record.totals.pointsMoved += run.measures.pointsMoved;
    if (run.check)
      record.totals.withinTolerance = record.totals.withinTolerance.value_or(true) && run.check->Passed();
  }
}

}  // namespace runner
