/*
 * Builds the per-run records of a run of the module, gathers the costs of all its jobs into one
 * record and writes that record out as a JSON document. RecordRun measures one job: counts from
 * the mesh and, when there is one, the parsed file, the selection, the region measures and, when
 * asked, the planarity check. CompleteRecord then takes those runs and adds up the times and page
 * faults of result.jobs and the totals over the runs. RecordJson reads what CompleteRecord filled
 * in and calls RunJson per run, which adds the worded notes from NotesOn.
 */
#include "runner/run_record.h"

#include "runner/display_name.h"
#include "runner/run_notes.h"
#include "runner/version.h"

namespace runner {

namespace {

// Faces the segments select: they start and end on a face's first and last
// polygon.
int64_t SelectedFaces(const Mesh& mesh, const std::vector<Segment>& segments) {
  int64_t faces = 0;
  // Counts faces, not polygons, relying on each segment starting and ending on a face boundary.
  // Example: a segment (4, 9) whose polygons lie in faces 2 to 4 counts 4 - 2 + 1 = 3 faces.
  for (const Segment& s : segments) faces += mesh.FaceOf(s.second) - mesh.FaceOf(s.first) + 1;
  return faces;
}

// One object per tally, in the tallies' order, with the keyword passed through DisplayName.
nlohmann::json TalliesJson(const StatementTallies& tallies) {
  nlohmann::json list = nlohmann::json::array();
  for (const StatementTally& t : tallies)
    list.push_back({{"keyword", DisplayName(t.keyword)}, {"count", t.count}, {"first_line", t.firstLine}});
  return list;
}

nlohmann::json RegionJson(const RegionRecord& r) {
  return {{"seed", r.seed},
          {"faces", r.faces},
          {"points", r.points},
          {"points_moved", r.pointsMoved},
          {"points_moved_later", r.pointsMovedLater},
          {"max_distance_before", r.distanceBefore},
          {"max_distance_after", r.distanceAfter},
          {"normal_agreement", r.normalAgreement},
          {"plane_turn_bound_degrees", r.planeTurnBoundDegrees},
          {"poorly_determined_plane", r.poorlyDeterminedPlane},
          {"max_distance_moved", r.distanceMoved},
          {"normals_cancel_by_shape", r.normalsCancelByShape},
          {"squared_diagonal_overflow", r.squaredDiagonalOverflow},
          {"squared_diagonal_underflow", r.squaredDiagonalUnderflow}};
}

// Each name goes through DisplayName, in order; an empty list gives an empty JSON array rather
// than null.
nlohmann::json NamesJson(const std::vector<std::string>& names) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& name : names) list.push_back(DisplayName(name));
  return list;
}

// --check's findings: the tolerance, what was checked and what is beyond
// it, every face and region beyond listed (faces with where they are).
nlohmann::json CheckJson(const PlanarityCheck& check) {
  using nlohmann::json;
  json faces = json::array();
  for (const FaceBeyond& f : check.facesBeyond) {
    const FaceLocation& at = f.location;
    // A line of zero or less means the face has no place in a text; it is written as null. Only
    // quads have a diagonal distance; other faces get null.
    faces.push_back({{"face", at.face},
                     {"line", at.line > 0 ? json(at.line) : json(nullptr)},
                     {"max_distance_before", f.flatness.distance},
                     {"diagonal_distance", f.flatness.quad ? json(f.flatness.diagonalDistance)
                                                           : json(nullptr)},
                     {"groups", NamesJson(at.groups)},
                     {"objects", NamesJson(at.objects)},
                     {"materials", NamesJson(at.materials)}});
  }
  json regions = json::array();
  for (const RegionBeyond& r : check.regionsBeyond)
    regions.push_back({{"region", r.region + 1},
                       {"seed", r.seed},
                       {"max_distance_moved", r.distanceMoved},
                       {"max_distance_before", r.distanceBefore}});
  // The beyond counts are the sizes of the lists written below, so the counts and lists always
  // agree.
  return {{"tolerance", check.tolerance},
          {"within_tolerance", check.Passed()},
          {"faces_checked", check.facesChecked},
          {"faces_beyond", check.facesBeyond.size()},
          {"regions_checked", check.regionsChecked},
          {"regions_beyond", check.regionsBeyond.size()},
          {"faces", faces},
          {"regions", regions}};
}

nlohmann::json RunJson(const RunRecord& run) {
  using nlohmann::json;
  json regions = json::array();
  for (const RegionRecord& r : run.measures.regions) regions.push_back(RegionJson(r));
  json split = json::array();
  for (const FaceInRegions& f : run.measures.facesInSeveralRegions) {
    json numbers = json::array();
    // Region numbers of a split face are shifted to count from 1, as in CheckJson.
    for (int32_t r : f.regions) numbers.push_back(r + 1);
    split.push_back({{"face", f.face}, {"regions", numbers}});
  }
  RunNotes notes = NotesOn(run);
  // The document has a single notes list: the file notes first, then the region notes, then the
  // check notes, in that order.
  notes.file.insert(notes.file.end(), notes.regions.begin(), notes.regions.end());
  notes.file.insert(notes.file.end(), notes.check.begin(), notes.check.end());
  const Matrix& m = run.matrix;
  // The matrix is written flat as 12 numbers: the offset, then axis X, Y and Z, each as x, y, z.
  return {{"name", run.name},
          {"faces", run.faces},
          {"host_polygons", run.hostPolygons},
          {"points", run.points},
          {"split_faces", run.splitFaces},
          {"line_elements", run.lineElements},
          {"point_elements", run.pointElements},
          {"unknown_statements", TalliesJson(run.unknownStatements)},
          {"superseded_statements", TalliesJson(run.supersededStatements)},
          {"selected", run.selected},
          {"segments", run.segments},
          {"matrix",
           {m.offset.x, m.offset.y, m.offset.z, m.axisX.x, m.axisX.y, m.axisX.z, m.axisY.x,
            m.axisY.y, m.axisY.z, m.axisZ.x, m.axisZ.y, m.axisZ.z}},
          {"regions", regions},
          {"faces_flattened", run.measures.facesFlattened},
          {"points_moved", run.measures.pointsMoved},
          {"faces_in_several_regions", split},
          {"notes", notes.file},
          {"undo_checked", run.undoChecked},
          {"check", run.check ? CheckJson(*run.check) : json(nullptr)}};
}

// An empty name is written as null, for a run with no input file or no output file.
nlohmann::json NameOrNull(const std::string& name) {
  return name.empty() ? nlohmann::json(nullptr) : nlohmann::json(name);
}

}  // namespace

RunRecord RecordRun(const Job& job, const JobResult& done, const ObjFile* file,
                    double checkTolerance) {
  // job.mesh must not be null; it is dereferenced without a check.
  const Mesh& mesh = *job.mesh;
  RunRecord run;
  run.name = DisplayName(job.name);
  run.faces = mesh.FaceCount();
  run.hostPolygons = mesh.polygons.size();
  run.points = mesh.points.size();
  // Without a parsed file, the file-only counts and tallies keep RunRecord's defaults.
  if (file != nullptr) {
    run.splitFaces = file->splitFaces;
    run.lineElements = file->lineElements;
    run.pointElements = file->pointElements;
    run.unknownStatements = file->unknownStatements;
    run.supersededStatements = file->supersededStatements;
  }
  // selected counts faces, while segments counts the runs of consecutive polygons.
  run.selected = SelectedFaces(mesh, job.segments);
  run.segments = job.segments.size();
  run.matrix = job.matrix;
  run.measures = MeasureRegions(done.regions, mesh, done.points, job.matrix);
  run.undoChecked = done.undoChecked;
  // A tolerance of zero or less skips the check; run.check stays empty and is written as null.
  if (checkTolerance > 0) {
    // The faces beyond are located in the file's text; the demo has none.
    const char* text = file != nullptr ? file->bytes.data() : nullptr;
    // The text range runs from the file's textStart to the end of its bytes; both ends are null
    // when there is no file.
    run.check = CheckPlanarity(checkTolerance, mesh, job.matrix, job.segments, run.measures.regions,
                               text != nullptr ? text + file->textStart : nullptr,
                               text != nullptr ? text + file->bytes.size() : nullptr);
  }
  return run;
}

// Times and page faults are added with += onto what the record already holds (load and write are
// not touched here), so a record must be completed only once; totals, by contrast, are reset at
// the start.
void CompleteRecord(Record& record, std::vector<RunRecord> runs, const ModuleRunResult& result) {
  record.runs = std::move(runs);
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
  // Totals are rebuilt from scratch, so they always match record.runs.
  record.totals = Totals{};
  for (const RunRecord& run : record.runs) {
    record.totals.regions += run.measures.regions.size();
    record.totals.facesFlattened += run.measures.facesFlattened;
    record.totals.pointsMoved += run.measures.pointsMoved;
    if (run.check)
      record.totals.withinTolerance = record.totals.withinTolerance.value_or(true) && run.check->Passed();
  }
}

// Times are kept in seconds and written in milliseconds (times 1e3). The write time is null when
// there is no output file.
nlohmann::json RecordJson(const Record& record) {
  using nlohmann::json;
  json runs = json::array();
  for (const RunRecord& run : record.runs) runs.push_back(RunJson(run));
  const Times& t = record.seconds;
  const PageFaults& f = record.pageFaults;
  const std::optional<bool>& within = record.totals.withinTolerance;
  return {{"schema", kRecordSchema},
          {"version", kVersion},
          {"module", record.module},
          {"input", NameOrNull(record.input)},
          {"output", NameOrNull(record.output)},
          {"runs", runs},
          {"totals",
           {{"regions", record.totals.regions},
            {"faces_flattened", record.totals.facesFlattened},
            {"points_moved", record.totals.pointsMoved},
            {"within_tolerance", within ? json(*within) : json(nullptr)}}},
          {"times_ms",
           {{"load", t.load * 1e3},
            {"module_start", t.moduleStart * 1e3},
            {"execute", t.execute * 1e3},
            {"neighbour_build", t.neighbourBuild * 1e3},
            {"write", record.output.empty() ? json(nullptr) : json(t.write * 1e3)},
            {"module_own", t.moduleOwn * 1e3},
            {"host_services", t.hostServices * 1e3},
            {"undo_snapshot", t.undoSnapshot * 1e3},
            {"write_checks", t.writeChecks * 1e3},
            {"neighbour_free", t.neighbourFree * 1e3},
            {"region_labels", t.regionLabels * 1e3}}},
          {"page_faults",
           {{"whole_run", f.wholeRun},
            {"execute", f.execute},
            {"module_own", f.moduleOwn},
            {"host_services", f.hostServices},
            {"region_labels", f.regionLabels}}}};
}

}  // namespace runner
