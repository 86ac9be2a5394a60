/*
 * Turns a run record into a report. PrintText writes a header; for each run it writes counts,
 * elements not flattened, a matrix that is not the identity, a region table with notes and
 * warnings, and an undo line; it ends with totals and times. PrintJson and PrintJsonError print
 * JSON to standard output. Long lists stop at fixed counts in the text and point to --json for the
 * rest.
 */
#include "runner/report.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "runner/display_name.h"
#include "runner/failure.h"
#include "runner/plural.h"
#include "runner/vector_text.h"
#include "runner/version.h"

namespace runner {

namespace {

// At most 40 rows of the region table are shown; the count of the rest follows.
constexpr size_t kRegionsListed = 40;

// Faces in several regions listed in the text; --json lists all.
constexpr size_t kSplitFacesListed = 10;

bool IsIdentity(const Matrix& m) {
  Matrix identity = IdentityMatrix();
  // The comparison is bytewise: a matrix equal in value but holding -0.0 where the identity has
  // 0.0 counts as not the identity and is printed.
  return std::memcmp(&m, &identity, sizeof m) == 0;
}

// Converts seconds to milliseconds: 0.0123 gives 12.3.
double Ms(double seconds) { return seconds * 1e3; }

// A keyword as the text report shows it: a name by the names' rule, and a
// control byte written out (\x1B), so that a file cannot drive the terminal
// that shows its report.
std::string ShownKeyword(const std::string& keyword) {
  std::string shown;
  for (const char c : DisplayName(keyword)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      // escaped holds four characters and the terminator: byte 0x7f becomes \x7F. Bytes from 0x80
      // up pass unchanged.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

// The statements of one kind the file holds and the runner did not read.
void PrintTallies(const char* what, const char* one, const char* many,
                  const StatementTallies& tallies, FILE* out) {
  if (tallies.empty()) return;
  constexpr size_t kListed = 10;
  size_t total = 0;
  for (const StatementTally& t : tallies) total += t.count;
  std::fprintf(out, "  %s: %zu %s:", what, total, Plural(total, one, many));
  for (size_t i = 0; i < tallies.size() && i < kListed; ++i)
    std::fprintf(out, "%s '%s' (%zu, %s line %zu)", i == 0 ? "" : ",",
                 ShownKeyword(tallies[i].keyword).c_str(),
                 tallies[i].count, tallies[i].count == 1 ? "at" : "first at", tallies[i].firstLine);
  if (tallies.size() > kListed)
    std::fprintf(out, " and %zu more kinds (--json lists every kind)", tallies.size() - kListed);
  std::fprintf(out, "\n");
}

// What the elements the runner does not flatten are, when the file has any.
void PrintOtherElements(const RunRecord& run, FILE* out) {
  // hostPolygons less one polygon per unsplit face is what the split faces became: 10 faces, 2 of
  // them split, and 14 host polygons give 14 - 8 = 6 polygons.
  if (run.splitFaces > 0)
    std::fprintf(out, "  %zu %s of more than four corners, split into %zu polygons for the host\n",
                 run.splitFaces, Plural(run.splitFaces, "face", "faces"),
                 run.hostPolygons - (run.faces - run.splitFaces));
  if (run.lineElements + run.pointElements > 0)
    std::fprintf(out, "  not flattened: %zu %s, %zu %s (only faces are)\n", run.lineElements,
                 Plural(run.lineElements, "line element (l)", "line elements (l)"),
                 run.pointElements, Plural(run.pointElements, "point element (p)", "point elements (p)"));
  PrintTallies("not read", "unknown statement", "unknown statements", run.unknownStatements, out);
  PrintTallies("left alone", "superseded statement", "superseded statements",
               run.supersededStatements, out);
}

void PrintRegionNotes(const std::vector<RegionRecord>& regions, FILE* out) {
  for (size_t i = 0; i < regions.size(); ++i) {
    const RegionRecord& r = regions[i];
    // Regions are numbered from 1, as in the table.
    if (r.pointsMovedLater > 0)
      std::fprintf(out,
                   "  region %zu: %lld of its points %s flattened again by a later region; its "
                   "distance after is that of its other %lld points\n",
                   i + 1, static_cast<long long>(r.pointsMovedLater),
                   r.pointsMovedLater == 1 ? "was" : "were",
                   static_cast<long long>(r.points - r.pointsMovedLater));
    // kCancellingAgreement picks the explanation: below it the normals cancel; otherwise thin
    // polygons are blamed.
    if (r.poorlyDeterminedPlane)
      std::fprintf(out,
                   "  warning: region %zu's plane is poorly determined: rounding alone can turn it "
                   "by up to %.3g degrees (normal agreement %.3g: %s)\n",
                   i + 1, r.planeTurnBoundDegrees, r.normalAgreement,
                   r.normalAgreement < kCancellingAgreement
                       ? "its polygons' normals nearly cancel, as on a closed surface"
                       : "it has polygons too thin for their normals to be more than rounding");
    // The same threshold picks between two wordings of the cancelling-by-shape warning. The second
    // also gives how far points moved against their distance before.
    if (r.normalsCancelByShape && r.normalAgreement < kCancellingAgreement)
      std::fprintf(out,
                   "  warning: region %zu's polygons' normals cancel by their shape (normal "
                   "agreement %.3g, below %.3g): its plane is perpendicular to what is left of "
                   "their sum, and turns with any change of the shape\n",
                   i + 1, r.normalAgreement, kCancellingAgreement);
    else if (r.normalsCancelByShape)
      std::fprintf(out,
                   "  warning: region %zu's polygons' normals cancel or stand on edge by their "
                   "shape (normal agreement %.3g): its plane misses the plane its points lie "
                   "near, and points moved up to %.3g where they lie within %.3g of a plane\n",
                   i + 1, r.normalAgreement, r.distanceMoved, r.distanceBefore);
    if (r.squaredDiagonalOverflow)
      std::fprintf(out,
                   "  warning: region %zu's coordinates are too large for the command's float "
                   "arithmetic: a diagonal's squared length overflows float (diagonals longer "
                   "than about 1.8e19), and such a polygon adds nothing to the plane; the plane "
                   "may be wrong\n",
                   i + 1);
    if (r.squaredDiagonalUnderflow)
      std::fprintf(out,
                   "  warning: region %zu's coordinates are too small for the command's float "
                   "arithmetic: a diagonal's squared length rounds to 0 in float (diagonals "
                   "shorter than about 2.6e-23), and such a polygon adds nothing to the plane; "
                   "the plane may be wrong\n",
                   i + 1);
  }
}

// "1 and 2", "1, 2 and 5": 0-based regions as the report numbers them.
std::string RegionList(const std::vector<int32_t>& regions) {
  std::string text;
  for (size_t k = 0; k < regions.size(); ++k) {
    // {0, 1, 4} gives "1, 2 and 5", {0, 1} gives "1 and 2", and an empty list gives an empty
    // string.
    if (k > 0) text += k + 1 == regions.size() ? " and " : ", ";
    text += std::to_string(regions[k] + 1);
  }
  return text;
}

void PrintFacesInSeveralRegions(const std::vector<FaceInRegions>& faces, FILE* out) {
  // Only the first ten faces are listed, in the order given; the rest are counted.
  for (size_t k = 0; k < faces.size() && k < kSplitFacesListed; ++k)
    std::fprintf(out,
                 "  warning: face %d falls into regions %s: its pieces share no side, so each "
                 "region flattens its part into its own plane and the face may stay bent\n",
                 faces[k].face, RegionList(faces[k].regions).c_str());
  if (faces.size() > kSplitFacesListed)
    std::fprintf(out, "  ... and %zu more faces in several regions (--json lists every one)\n",
                 faces.size() - kSplitFacesListed);
}

}  // namespace

void PrintText(const Record& record, FILE* out) {
  // An empty input name means the built-in demo mesh was run.
  std::fprintf(out, "flatten-run %s: %s, module %s\n", kVersion,
               record.input.empty() ? "built-in demo mesh" : record.input.c_str(),
               record.module.c_str());
  for (const RunRecord& run : record.runs) {
    std::fprintf(out, "\n%s: %zu %s, %zu %s; %lld selected in %zu %s\n", run.name.c_str(),
                 run.faces, Plural(run.faces, "face", "faces"), run.points,
                 Plural(run.points, "point", "points"), static_cast<long long>(run.selected),
                 run.segments, Plural(run.segments, "segment", "segments"));
    PrintOtherElements(run, out);
    // The matrix line appears only when the matrix differs from the identity in any byte.
    if (!IsIdentity(run.matrix))
      std::fprintf(out, "  matrix: offset %s, axisX %s, axisY %s, axisZ %s\n",
                   VectorText(run.matrix.offset).c_str(), VectorText(run.matrix.axisX).c_str(),
                   VectorText(run.matrix.axisY).c_str(), VectorText(run.matrix.axisZ).c_str());
    const std::vector<RegionRecord>& regions = run.measures.regions;
    // With no regions, the table, the region notes and the split-face warnings are all skipped.
    if (regions.empty()) {
      std::fprintf(out, "  no regions: nothing selected\n");
    } else {
      std::fprintf(out, "  %6s %9s %9s %8s %8s   %s\n", "region", "seed", "faces", "points",
                   "moved", "max distance to plane: before -> after");
      for (size_t i = 0; i < regions.size() && i < kRegionsListed; ++i) {
        const RegionRecord& r = regions[i];
        // before is shown with six significant digits, after with three.
        std::fprintf(out, "  %6zu %9d %9lld %8lld %8lld   %.6g -> %.3g%s\n", i + 1, r.seed,
                     static_cast<long long>(r.faces), static_cast<long long>(r.points),
                     static_cast<long long>(r.pointsMoved), r.distanceBefore, r.distanceAfter,
                     r.poorlyDeterminedPlane ? "  (plane poorly determined)" : "");
      }
      if (regions.size() > kRegionsListed)
        std::fprintf(out, "  ... and %zu more regions (--json lists every region)\n",
                     regions.size() - kRegionsListed);
      PrintRegionNotes(regions, out);
      PrintFacesInSeveralRegions(run.measures.facesInSeveralRegions, out);
    }
    if (run.undoChecked) std::fprintf(out, "  undo checked: every point came back bit for bit\n");
  }
  const Totals& t = record.totals;
  // Plural takes size_t, so the signed totals are cast only for it.
  std::fprintf(out, "\ntotal: %zu %s, %lld %s flattened, %lld %s moved\n", t.regions,
               Plural(t.regions, "region", "regions"), static_cast<long long>(t.facesFlattened),
               Plural(size_t(t.facesFlattened), "face", "faces"),
               static_cast<long long>(t.pointsMoved), Plural(size_t(t.pointsMoved), "point", "points"));
  const Times& s = record.seconds;
  std::fprintf(out,
               "times: load %.3g ms, module start %.3g ms, Execute %.3g ms (neighbour build %.3g "
               "ms)",
               Ms(s.load), Ms(s.moduleStart), Ms(s.execute), Ms(s.neighbourBuild));
  // The write time and the final line appear only when an output was named; "-" is reported as
  // standard output.
  if (!record.output.empty()) std::fprintf(out, ", write %.3g ms", Ms(s.write));
  std::fprintf(out, "\n");
  if (!record.output.empty())
    std::fprintf(out, "wrote %s\n", record.output == "-" ? "the mesh to stdout" : record.output.c_str());
}

void PrintJson(const Record& record) {
  // dump(2, ' ', false, replace) indents by two spaces, keeps non-ASCII text as UTF-8 and replaces
  // invalid UTF-8 with U+FFFD instead of throwing. The result always goes to standard output.
  std::printf("%s\n", RecordJson(record).dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void PrintJsonError(int exitCode, const std::string& message) {
  // Any exit code other than the three named gets the meaning "failed".
  const char* meaning =
      exitCode == kExitModuleFailed ? "the module failed, or its result cannot be written"
      : exitCode == kExitInput      ? "usage or input error"
      : exitCode == kExitOutput     ? "the output could not be written"
                                    : "failed";
  nlohmann::json out = {
      {"version", kVersion},
      {"error", {{"exit_code", exitCode}, {"meaning", meaning}, {"message", message}}}};
  // The message may hold bytes of the input that are not UTF-8: replaced.
  std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace runner
