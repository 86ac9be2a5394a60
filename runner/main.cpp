// flatten-run: flattens the selected polygons of an OBJ mesh (or of the
// built-in demo mesh) with the flatten module, loaded into the stand-in host
// as a host application loads it, and reports what changed.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <new>

#include "runner/demo.h"
#include "runner/failure.h"
#include "runner/html_report.h"
#include "runner/module_run.h"
#include "runner/obj_reader.h"
#include "runner/obj_writer.h"
#include "runner/options.h"
#include "runner/report.h"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the file holds beyond the mesh, for the report.
struct FileFacts {
  size_t faces = 0, splitFaces = 0, lineElements = 0, pointElements = 0;
  int64_t selectedFaces = 0;
};

// Pairs jobs, facts and result.jobs by index, so all three must be equally long. It only reads
// them, which lets Run call it on another thread while the output is written.
std::vector<RunReport> Measure(const std::vector<Job>& jobs, const std::vector<FileFacts>& facts,
                               const ModuleRunResult& result) {
  std::vector<RunReport> runs;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const JobResult& done = result.jobs[i];
    RunReport run;
    run.name = job.name;
    run.points = job.mesh->points.size();
    run.polygons = facts[i].faces;
    run.hostPolygons = job.mesh->polygons.size();
    run.splitFaces = facts[i].splitFaces;
    run.lineElements = facts[i].lineElements;
    run.pointElements = facts[i].pointElements;
    run.selected = facts[i].selectedFaces;
    run.segments = job.segments.size();
    run.matrix = job.matrix;
    run.undoChecked = done.undoChecked;
    // Compares the unmoved mesh points with the module's moved points under the job's matrix.
    RunMeasures measures = MeasureRegions(done.regions, *job.mesh, done.points, job.matrix);
    run.regions = std::move(measures.regions);
    run.pointsMoved = measures.pointsMoved;
    runs.push_back(std::move(run));
  }
  return runs;
}

int Run(const Options& options) {
  Report report;
  report.input = options.input.empty() ? "" : InputName(options.input);
  report.output = options.output;
  report.module = options.module.empty() ? DefaultModulePath() : AbsoluteModulePath(options.module);
  const bool showProgress = !options.quiet;
  // The module, template and report destination are checked before the mesh is read, so a bad path
  // fails without paying for the load.
  CheckModuleFile(report.module);
  const std::string reportTemplate = ReportTemplatePath();
  if (!options.report.empty()) {
    CheckReportTemplate(reportTemplate);
    CheckReportDestination(options.report, options.input, options.output);
  }
  // The output's kind is checked, and a file's temporary file created,
  // before any work: a run that cannot write fails at once.
  std::unique_ptr<OutputFile> out;
  if (!options.output.empty()) out = std::make_unique<OutputFile>(options.output);

  // The meshes and what to run on them.
  Clock::time_point start = Clock::now();
  ObjFile file;
  Demo demo;
  std::vector<Job> jobs;
  std::vector<FileFacts> facts;
  if (options.input.empty()) {
    demo = MakeDemo();
    for (const DemoRun& run : demo.runs) {
      // Every demo job points at the single demo mesh and keeps its own matrix and segments. demo
      // lives until Run returns, as long as jobs does.
      jobs.push_back(Job{run.name, &demo.mesh, run.matrix, run.segments});
      FileFacts f;
      f.faces = demo.mesh.polygons.size();
      f.selectedFaces = SelectedCount(run.segments);
      facts.push_back(f);
    }
  } else {
    file = ReadObj(options.input, showProgress);
    Selection selection = SelectFaces(options.select, file.mesh, file.path);
    jobs.push_back(Job{file.path, &file.mesh, options.matrix, std::move(selection.segments)});
    // Braced in FileFacts' field order: faces, split faces, line elements, point elements, then
    // the selected face count.
    facts.push_back(FileFacts{file.mesh.FaceCount(), file.splitFaces, file.lineElements,
                              file.pointElements, selection.faces});
  }
  report.loadSeconds = SecondsSince(start);

  ModuleRunResult result = RunModule(report.module, jobs, options.checkUndo);
  report.startSeconds = result.startSeconds;

  // Module start time is counted once, while execution and neighbour-building times are summed
  // over every job.
  for (const JobResult& done : result.jobs) {
    report.executeSeconds += done.executeSeconds;
    report.adjacencyBuildSeconds += done.adjacencyBuildSeconds;
  }
  // The regions are measured while the output is written: both only read
  // the results.
  std::future<std::vector<RunReport>> measured =
      std::async(std::launch::async, [&] { return Measure(jobs, facts, result); });

  // If writing throws, the std::async future's destructor still waits for Measure, so its
  // references to jobs and result never dangle.
  if (out) {
    start = Clock::now();
    out->Begin(file.bytes.size(), showProgress);
    // Only the first job's points are written; a file input makes exactly one job.
    WriteObj(file, result.jobs.front().points, *out);
    out->Commit();
    report.writeSeconds = SecondsSince(start);
  }
  // get() waits for Measure and rethrows anything it threw.
  report.runs = measured.get();
  if (!options.report.empty())
    WriteHtmlReport(options.report, reportTemplate, report, jobs, result, showProgress);

  // When the mesh goes to standard output, the summary and the report notice go to standard error
  // so they do not mix into the mesh.
  if (options.json)
    PrintJson(report);
  else if (!options.quiet)
    PrintText(report, out && out->Kind() == OutputKind::kStdout ? stderr : stdout);
  if (!options.json && !options.quiet && !options.report.empty())
    std::fprintf(out && out->Kind() == OutputKind::kStdout ? stderr : stdout,
                 "wrote the report page %s\n", options.report.c_str());
  return kExitDone;
}

// Flushing standard output first makes the error line follow anything already printed. With --json
// the error is also printed as JSON.
void ReportFailure(const Options& options, int code, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "flatten-run: error: %s\n", message.c_str());
  if (options.json) PrintJsonError(code, message);
}

}  // namespace
}  // namespace runner

int main(int argc, char** argv) {
  runner::Options options;
  int exitCode = 0;
  // A false return ends the run at once with the exit code that parsing chose.
  if (!runner::ParseOptions(argc, argv, &options, &exitCode)) return exitCode;
  try {
    return runner::Run(options);
  } catch (const runner::Failure& failure) {
    runner::ReportFailure(options, failure.Code(), failure.what());
    return failure.Code();
  } catch (const std::bad_alloc&) {
    runner::ReportFailure(options, runner::kExitInput, "out of memory");
    return runner::kExitInput;
  }
}
