// flatten-run: flattens the selected faces of an OBJ mesh (or of the
// built-in demo mesh) with the flatten module, loaded into the stand-in host
// as a host application loads it, and reports what changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "runner/cli/demo.h"
#include "runner/output/destination.h"
#include "runner/base/display_name.h"
#include "runner/base/elapsed.h"
#include "runner/base/failure.h"
#include "runner/driver/finite_result.h"
#include "runner/driver/host_service_clock.h"
#include "runner/report/html_report.h"
#include "runner/output/interrupt_cleanup.h"
#include "runner/driver/module_run.h"
#include "runner/obj/obj_reader.h"
#include "runner/obj/obj_writer.h"
#include "runner/cli/options.h"
#include "runner/output/output_file.h"
#include "runner/output/standard_streams.h"
#include "runner/base/process_memory.h"
#include "runner/report/text_report.h"

namespace runner {
namespace {

// Where a run stands, for the exit code and the message of a failure nobody
// foresaw (out of memory, say): input until the module runs, then the
// module, then the output; and whether the mesh is written by then.
struct Stage {
  ExitCode code = kExitInput;
  const char* doing = "reading the input";
  bool meshWritten = false;
  // --json's document has begun on stdout: a failure now leaves it cut
  // short, and another JSON object after it would not make it readable.
  bool documentBegun = false;
  // Standard output is the input's file: not even a JSON error goes there.
  bool stdoutIsInput = false;
};

// Whether the mesh was written, for a failure's message; made in a buffer
// of its own, since memory may be short.
struct MeshNoteText {
  char text[PATH_MAX + 64];
};

MeshNoteText MeshNote(const Options& options, bool meshWritten) {
  MeshNoteText note;
  if (options.output.empty())
    std::snprintf(note.text, sizeof note.text, "no mesh was to be written (no -o)");
  else if (meshWritten)
    std::snprintf(note.text, sizeof note.text, "the mesh was written to '%s' all the same",
                  options.output.c_str());
  else
    std::snprintf(note.text, sizeof note.text, "the mesh was not written");
  return note;
}

std::string MeshNote(const Options& options, const OutputFile* out) {
  return MeshNote(options, out != nullptr && out->Committed()).text;
}

// The text or JSON report on stream, which must reach it: a report lost to a
// full disk or a closed stdout is a failed run.
void CheckReportWritten(FILE* stream, int fd, const Options& options, const OutputFile* out) {
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return;
  const int error = errno;
  const std::string where = fd == STDOUT_FILENO ? "standard output" : "standard error";
  const std::string why = StandardDescriptorClosed(fd) ? where + " is closed"
                                                       : std::strerror(error);
  throw OutputError(std::string("cannot write the ") + (options.json ? "JSON" : "text") +
                    " report to " + where + ": " + why + "; " + MeshNote(options, out));
}

// A run over an OBJ file holds at its peak about five times the file's
// size (its text, the reader's arrays, the stand-in host's copies, tables
// and snapshot, the result and the measures), and about seven with the
// report page's arrays and document; the heap for it is reserved before
// the file is read, with room for what freed memory cannot serve in one
// piece. Untouched, the reservation costs address space only. A stream's
// size is not known beforehand.
void ReserveHeapFor(const std::string& input, bool page) {
  const uint64_t heapPerFileByte = page ? 10 : 6;
  struct stat info {};
  if (input == "-" || stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const uint64_t bytes = uint64_t(info.st_size) * heapPerFileByte;
  if (bytes < (uint64_t(1) << 30) * (sizeof(void*) == 8 ? 64 : 1)) ReserveHeap(size_t(bytes));
}

int Run(const Options& options, Stage* stage) {
  // What the destinations are, before the runner opens anything of its own
  // (a descriptor they name is then the caller's), compared as objects with
  // the input and with each other.
  std::optional<Destination> meshTo, pageTo;
  if (!options.output.empty()) meshTo = ExamineDestination(options.output);
  if (!options.report.empty()) pageTo = ExamineDestination(options.report);
  CheckDestinationsApart(options.input, meshTo ? &*meshTo : nullptr, pageTo ? &*pageTo : nullptr);
  if ((options.json || !options.quiet) && StandardOutputIsInput(options.input)) {
    stage->stdoutIsInput = true;
    throw InputError(std::string("standard output is the input ") +
                     (options.input == "-" ? "standard input" : "'" + options.input + "'") +
                     ": the " + (options.json ? "JSON report" : "text report") +
                     " would be written into it; send standard output elsewhere" +
                     (options.json ? "" : ", or add -q"));
  }

  Record record;
  record.input = options.input.empty() ? "" : DisplayName(InputName(options.input));
  record.output = DisplayName(options.output);
  const std::string modulePath =
      options.module.empty() ? DefaultModulePath() : AbsoluteModulePath(options.module);
  record.module = DisplayName(modulePath);
  CheckModuleFile(modulePath);
  const std::string reportTemplate = ReportTemplatePath();
  if (!options.report.empty()) CheckReportTemplate(reportTemplate);
  CheckToolsSpared(meshTo ? &*meshTo : nullptr, pageTo ? &*pageTo : nullptr, modulePath,
                   reportTemplate);
  // A file's temporary file is created before any work: a run that cannot
  // write fails at once.
  std::unique_ptr<OutputFile> out, page;
  if (meshTo) out = std::make_unique<OutputFile>(*meshTo);
  if (pageTo) page = std::make_unique<OutputFile>(*pageTo);
  // The text report and progress keep off descriptors that carry a
  // document: the report moves to stderr, or is left out when both do.
  const int meshFd = out ? out->Descriptor() : -1, pageFd = page ? page->Descriptor() : -1;
  const bool documentOnStdout = meshFd == STDOUT_FILENO || pageFd == STDOUT_FILENO;
  const bool documentOnStderr = meshFd == STDERR_FILENO || pageFd == STDERR_FILENO;
  const int textFd = !documentOnStdout ? STDOUT_FILENO : !documentOnStderr ? STDERR_FILENO : -1;
  FILE* const text = textFd == STDOUT_FILENO ? stdout : textFd == STDERR_FILENO ? stderr : nullptr;
  const bool showProgress = !options.quiet && !documentOnStderr;

  // The meshes and what to run on them.
  Clock::time_point start = Clock::now();
  ObjFile file;
  Demo demo;
  std::vector<Job> jobs;
  if (options.input.empty()) {
    demo = MakeDemo();
    for (const DemoRun& run : demo.runs)
      jobs.push_back(Job{run.name, &demo.mesh, run.matrix, run.segments});
  } else {
    ReserveHeapFor(options.input, page != nullptr);
    file = ReadObj(options.input, showProgress);
    jobs.push_back(Job{file.path, &file.mesh, options.matrix,
                       SelectFaces(options.select, file.mesh, file.path)});
  }
  record.seconds.load = SecondsSince(start);

  *stage = Stage{kExitModuleFailed, "running the module"};
  ModuleRunResult result = RunModule(modulePath, jobs, options.checkUndo);
  // Nothing is written, the mesh nor a report, from a result that is not finite.
  CheckFiniteResult(jobs, result);
  *stage = Stage{kExitOutput, "writing the results"};

  // The regions are measured while the output is written: both only read
  // the results. Where no thread is to be had (its stack is memory too),
  // they are measured after the write instead.
  const auto measure = [&] {
    std::vector<RunRecord> runs;
    for (size_t i = 0; i < jobs.size(); ++i)
      runs.push_back(RecordRun(jobs[i], result.jobs[i], options.input.empty() ? nullptr : &file,
                               options.checkTolerance));
    return runs;
  };
  std::future<std::vector<RunRecord>> measured;
  try {
    measured = std::async(std::launch::async, measure);
  } catch (const std::system_error&) {
  }

  if (out) {
    start = Clock::now();
    out->Begin(file.bytes.size(), showProgress);
    WriteObj(file, result.jobs.front().points,
             [&](const char* data, size_t size) { out->Write(data, size); });
    out->Commit();
    stage->meshWritten = true;
    record.seconds.write = SecondsSince(start);
  }
  CompleteRecord(record, measured.valid() ? measured.get() : measure(), result);
  record.pageFaults.wholeRun = ProcessPageFaults();
  if (page) {
    try {
      WriteHtmlReport(*page, reportTemplate, record, jobs, result, showProgress);
    } catch (const Failure& failure) {
      if (!out || !out->Committed()) throw;
      throw Failure(failure.Code(), std::string(failure.what()) + "; " + MeshNote(options, out.get()));
    }
  }

  if (options.json) {
    stage->documentBegun = true;
    PrintJson(record);
    CheckReportWritten(stdout, STDOUT_FILENO, options, out.get());
  } else if (!options.quiet && text != nullptr) {
    PrintText(record, text);
    if (page)
      std::fprintf(text, "wrote the report page %s\n", DisplayName(options.report).c_str());
    CheckReportWritten(text, textFd, options, out.get());
  }
  return record.totals.withinTolerance.value_or(true) ? kExitDone : kExitBeyondTolerance;
}

// A message may quote the file, its name or its numbers: it is shown as
// every such text is (DisplayName), on stderr and in JSON alike. after
// follows it on stderr.
void ReportFailure(const Options& options, const Stage& stage, int code, const std::string& message,
                   const char* after) {
  std::fflush(stdout);
  const std::string shown = DisplayName(message);
  std::fprintf(stderr, "flatten-run: error: %s\n%s", shown.c_str(), after);
  if (options.json && !stage.documentBegun && !stage.stdoutIsInput) PrintJsonError(code, shown);
}

// Reports a failure and returns its code, whatever happens meanwhile: short
// of memory, the message is printed as it stands, without JSON.
int Failed(const Options& options, const Stage& stage, int code, const char* message,
           const char* after = "") {
  try {
    ReportFailure(options, stage, code, message, after);
  } catch (...) {
    std::fputs("flatten-run: error: ", stderr);
    PrintShown(stderr, message);
    std::fputc('\n', stderr);
    std::fputs(after, stderr);
  }
  return code;
}

// A command line that asks for no run: the help or the version, or a
// usage error, which is reported as any failure is (in JSON too when the
// words ask for it), with the usage after its message.
int EndWithoutRun(const NoRun& end) {
  if (end.code == kExitDone) {
    // The help or the version is the run's whole output: lost to a full
    // disk or a closed stdout, the run failed.
    std::fputs(end.text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitDone;
    const int error = errno;
    const std::string why = StandardDescriptorClosed(STDOUT_FILENO) ? "standard output is closed"
                                                                    : std::strerror(error);
    return Failed(Options{}, Stage{}, kExitOutput,
                  ("cannot write to standard output: " + why).c_str());
  }
  Options asked;
  asked.json = end.json;
  return Failed(asked, Stage{}, end.code, end.text.c_str(), UsageHint().c_str());
}

// A failure nobody foresaw, in the stage's words, with whether the mesh
// was written; built in a fixed buffer, since memory may be short.
int FailedUnforeseen(const Options& options, const Stage& stage, const char* what,
                     const char* detail = "") {
  char message[sizeof(MeshNoteText) + 1024];
  std::snprintf(message, sizeof message, "%s while %s%s; %s", what, stage.doing, detail,
                MeshNote(options, stage.meshWritten).text);
  return Failed(options, stage, stage.code, message);
}

}  // namespace
}  // namespace runner

int main(int argc, char** argv) {
  runner::KeepFreedMemory();
  runner::HoldClosedStandardDescriptors();
  runner::WaitForRoomOnStandardStreams();
  runner::IgnoreWriteSignals();
  runner::Options options;
  if (const std::optional<runner::NoRun> end = runner::ParseOptions(argc, argv, &options))
    return runner::EndWithoutRun(*end);
  // Every run ends here with a stated exit code; the temporary files are
  // removed as Run's frames unwind.
  runner::Stage stage;
  try {
    return runner::Run(options, &stage);
  } catch (const runner::Failure& failure) {
    return runner::Failed(options, stage, failure.Code(), failure.what());
  } catch (const std::bad_alloc&) {
    return runner::FailedUnforeseen(options, stage, "out of memory");
  } catch (const std::system_error& e) {
    // A thread that cannot start: its stack is memory too.
    char detail[512];
    std::snprintf(detail, sizeof detail, " (a thread could not start: %s)", e.what());
    if (e.code() == std::errc::resource_unavailable_try_again)
      return runner::FailedUnforeseen(options, stage, "out of memory", detail);
    std::snprintf(detail, sizeof detail, ": %s", e.what());
    return runner::FailedUnforeseen(options, stage, "unexpected failure", detail);
  } catch (const std::exception& e) {
    char detail[512];
    std::snprintf(detail, sizeof detail, ": %s", e.what());
    return runner::FailedUnforeseen(options, stage, "unexpected failure", detail);
  } catch (...) {
    return runner::FailedUnforeseen(options, stage, "unexpected failure");
  }
}
