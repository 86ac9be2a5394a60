/*
 * Shows the record in three forms: text for people, the JSON document streamed to stdout, or a
 * small JSON object for a failed run. PrintText takes each run's notes from NotesOn, so its lists
 * are capped; it prints the header, the file notes, the matrix when it is not the identity, up to
 * kRegionsListed table rows with the region notes, then totals, times and page faults. PrintJson
 * hands the walk to WriteRecordJson through an indented JsonWriter whose sink writes to stdout,
 * while PrintJsonError builds a whole nlohmann value and dumps it.
 */
#include "runner/report/text_report.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "runner/base/failure.h"
#include "runner/report/json_report.h"
#include "runner/base/plural.h"
#include "runner/report/run_notes.h"
#include "runner/base/vector_text.h"
#include "runner/base/version.h"

namespace runner {

namespace {

// The table shows at most 40 rows; the rest are counted in one line.
constexpr size_t kRegionsListed = 40;

bool IsIdentity(const Matrix& m) {
  Matrix identity = IdentityMatrix();
  // A byte comparison, so values that are equal as numbers but differ in bits, such as -0.0 and
  // 0.0, count as different and the matrix is printed.
  return std::memcmp(&m, &identity, sizeof m) == 0;
}

double Ms(double seconds) { return seconds * 1e3; }

// A message or a name may hold bytes of the input that are not UTF-8:
// replaced.
void PrintDocument(const nlohmann::json& document) {
  // Indented by two spaces, without forcing ASCII, and with the replace handler, so bytes that are
  // not UTF-8 become U+FFFD instead of making dump throw.
  std::printf("%s\n", document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

void PrintText(const Record& record, FILE* out) {
  std::fprintf(out, "flatten-run %s: %s, module %s\n", kVersion,
               record.input.empty() ? "built-in demo mesh" : record.input.c_str(),
               record.module.c_str());
  for (const RunRecord& run : record.runs) {
    std::fprintf(out, "\n%s: %zu %s, %zu %s; %lld selected in %zu %s\n", run.name.c_str(),
                 run.faces, Plural(run.faces, "face", "faces"), run.points,
                 Plural(run.points, "point", "points"), static_cast<long long>(run.selected),
                 run.segments, Plural(run.segments, "segment", "segments"));
    // Worded once per run: the file notes go before the matrix, the region notes under the table,
    // and the check notes last.
    const RunNotes notes = NotesOn(run);
    for (const std::string& note : notes.file) std::fprintf(out, "  %s\n", note.c_str());
    if (!IsIdentity(run.matrix))
      std::fprintf(out, "  matrix: offset %s, axisX %s, axisY %s, axisZ %s\n",
                   VectorText(run.matrix.offset).c_str(), VectorText(run.matrix.axisX).c_str(),
                   VectorText(run.matrix.axisY).c_str(), VectorText(run.matrix.axisZ).c_str());
    const std::vector<RegionRecord>& regions = run.measures.regions;
    // The region notes are printed only under a table, so none appear when there are no regions.
    if (regions.empty()) {
      std::fprintf(out, "  no regions: nothing selected\n");
    } else {
      std::fprintf(out, "  %6s %9s %9s %8s %8s   %s\n", "region", "seed", "faces", "points",
                   "moved", "max distance to plane: before -> after");
      for (size_t i = 0; i < regions.size() && i < kRegionsListed; ++i) {
        const RegionRecord& r = regions[i];
        // The distance before is shown to six significant digits, the distance after to three.
        std::fprintf(out, "  %6zu %9d %9lld %8lld %8lld   %.6g -> %.3g%s\n", i + 1, r.seed,
                     static_cast<long long>(r.faces), static_cast<long long>(r.points),
                     static_cast<long long>(r.pointsMoved), r.distanceBefore, r.distanceAfter,
                     r.poorlyDeterminedPlane ? "  (plane poorly determined)" : "");
      }
      if (regions.size() > kRegionsListed)
        std::fprintf(out, "  ... and %s (--json lists every region)\n",
                     Counted(regions.size() - kRegionsListed, "more region", "more regions").c_str());
      for (const std::string& note : notes.regions) std::fprintf(out, "  %s\n", note.c_str());
    }
    if (run.undoChecked) std::fprintf(out, "  undo checked: every point came back bit for bit\n");
    for (const std::string& note : notes.check) std::fprintf(out, "  %s\n", note.c_str());
  }
  const Totals& t = record.totals;
  std::fprintf(out, "\ntotal: %zu %s, %lld %s flattened, %lld %s moved\n", t.regions,
               Plural(t.regions, "region", "regions"), static_cast<long long>(t.facesFlattened),
               Plural(size_t(t.facesFlattened), "face", "faces"),
               static_cast<long long>(t.pointsMoved), Plural(size_t(t.pointsMoved), "point", "points"));
  const Times& s = record.seconds;
  std::fprintf(out,
               "times: load %.3g ms, module start %.3g ms, Execute %.3g ms (neighbour build %.3g "
               "ms)",
               Ms(s.load), Ms(s.moduleStart), Ms(s.execute), Ms(s.neighbourBuild));
  // The write time is shown only when a mesh was written; an empty output means none was.
  if (!record.output.empty()) std::fprintf(out, ", write %.3g ms", Ms(s.write));
  std::fprintf(out, "\n");
  const PageFaults& f = record.pageFaults;
  std::fprintf(out,
               "  within Execute: the module %.3g ms, the stand-in host %.3g ms (neighbour build "
               "%.3g ms, undo snapshot %.3g ms, write checks %.3g ms, table release %.3g ms); besides, "
               "the runner's region labels %.3g ms\n",
               Ms(s.moduleOwn), Ms(s.hostServices), Ms(s.neighbourBuild), Ms(s.undoSnapshot),
               Ms(s.writeChecks), Ms(s.neighbourFree), Ms(s.regionLabels));
  std::fprintf(out,
               "page faults: %lld in the run; within Execute %lld (the module %lld, the stand-in "
               "host %lld)\n",
               static_cast<long long>(f.wholeRun), static_cast<long long>(f.execute),
               static_cast<long long>(f.moduleOwn), static_cast<long long>(f.hostServices));
  if (!record.output.empty())
    std::fprintf(out, "wrote %s\n", record.output == "-" ? "the mesh to stdout" : record.output.c_str());
}

void PrintJson(const Record& record) {
  // Not script-safe, since '<' needs escaping only inside the page; the sink writes each piece
  // straight to stdout.
  JsonWriter json(JsonWriter::Layout::kIndented, false,
                  [](const char* data, size_t size) { std::fwrite(data, 1, size, stdout); });
  WriteRecordJson(record, json);
  std::fputc('\n', stdout);
}

void PrintJsonError(int exitCode, const std::string& message) {
  // Each known exit code maps to a fixed phrase, and any other code to "failed".
  const char* meaning =
      exitCode == kExitModuleFailed ? "the module failed, or its result cannot be written"
      : exitCode == kExitInput      ? "usage or input error"
      : exitCode == kExitOutput     ? "the output could not be written"
                                    : "failed";
  // nlohmann's default object keeps its keys sorted, so the dump gives "error", "schema",
  // "version" in that order.
  PrintDocument({{"schema", kRecordSchema},
                 {"version", kVersion},
                 {"error", {{"exit_code", exitCode}, {"meaning", meaning}, {"message", message}}}});
}

}  // namespace runner
