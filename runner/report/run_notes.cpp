/*
 * Words the notes on one run: what the file holds beyond the faces flattened, the notes on regions
 * and on faces that fall into several regions, and the outcome of --check. Whether a region has a
 * note is decided as bits by RegionNotes and only then worded by RegionNoteText, so EachRegionNote
 * can count the notes beyond its cap without formatting them. NotesOn collects three capped lists
 * for the text report. EachNote hands the same notes, in the same order, to a callback, and words
 * every note on a region; faces in several regions, statement kinds and --check's faces and
 * regions stay capped at kListed.
 */
#include "runner/report/run_notes.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "runner/base/display_name.h"
#include "runner/base/plural.h"

namespace runner {

namespace {

// Kinds of statement, notes on regions, faces in several regions, and faces
// and regions beyond --check's tolerance named; --json lists all.
constexpr size_t kListed = 10;

// printf into a std::string of exactly the right length: a first pass with a null buffer measures
// the text, and a second writes it.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf consumes args, so the second pass needs its own copy of the argument list.
  va_copy(again, args);
  std::string text(size_t(std::vsnprintf(nullptr, 0, format, args)), '\0');
  // size() + 1 lets vsnprintf put its terminating NUL in the string's own terminator slot, so the
  // text is not cut short by one character.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(args);
  return text;
}


// The statements of one kind the file holds and the runner did not read.
void NoteTallies(const char* what, const char* one, const char* many,
                 const StatementTallies& tallies, std::vector<std::string>& notes) {
  // No statements of this kind, no note.
  if (tallies.empty()) return;
  size_t total = 0;
  for (const StatementTally& t : tallies) total += t.count;
  std::string note = Format("%s: %zu %s:", what, total, Plural(total, one, many));
  for (size_t i = 0; i < tallies.size() && i < kListed; ++i)
    note += Format("%s '%s' (%zu, %s line %zu)", i == 0 ? "" : ",",
                   DisplayName(tallies[i].keyword).c_str(), tallies[i].count,
                   tallies[i].count == 1 ? "at" : "first at", tallies[i].firstLine);
  // Only the first kListed kinds are named: with 13 kinds, 10 are listed and the other 3 are
  // counted.
  if (tallies.size() > kListed)
    note += " and " + Counted(tallies.size() - kListed, "more kind", "more kinds") +
            " (--json lists every kind)";
  notes.push_back(note);
}

// The notes a region has, as bits: whether each applies is decided here
// alone, so that the notes can be counted without being worded.
enum RegionNote : unsigned {
  // The bit order is the order in which a region's notes are worded, because EachRegionNote walks
  // the bits from the lowest.
  kMovedLater = 1u << 0,
  kNoPlane = 1u << 1,
  kPoorPlane = 1u << 2,
  kNormalsCancel = 1u << 3,
  kNormalsCancelOrOnEdge = 1u << 4,
  kDiagonalOverflow = 1u << 5,
  kDiagonalUnderflow = 1u << 6,
};

// A region has at most five bits set: kNoPlane excludes kPoorPlane, and the two normals notes are
// chosen between by the same threshold that RegionNoteText cites.
unsigned RegionNotes(const RegionRecord& r) {
  unsigned notes = 0;
  if (r.pointsMovedLater > 0) notes |= kMovedLater;
  if (r.noPlane)
    notes |= kNoPlane;
  else if (r.poorlyDeterminedPlane)
    notes |= kPoorPlane;
  if (r.normalsCancelByShape)
    notes |= r.normalAgreement < kCancellingAgreement ? kNormalsCancel : kNormalsCancelOrOnEdge;
  if (r.squaredDiagonalOverflow) notes |= kDiagonalOverflow;
  if (r.squaredDiagonalUnderflow) notes |= kDiagonalUnderflow;
  return notes;
}

// Words one note, given as a single bit; i is 0-based and is shown as i + 1.
std::string RegionNoteText(size_t i, const RegionRecord& r, RegionNote note) {
  switch (note) {
    case kMovedLater:
      // The other points are points less pointsMovedLater: with 10 points and 3 moved later, "3
      // ... were flattened again ..., its other 7 points".
      return Format("region %zu: %lld of its points %s flattened again by a later region; "
                    "its distance after is that of its other %s",
                    i + 1, static_cast<long long>(r.pointsMovedLater),
                    r.pointsMovedLater == 1 ? "was" : "were",
                    Counted(size_t(r.points - r.pointsMovedLater), "point", "points").c_str());
    case kNoPlane:
      return Format("warning: region %zu's faces are degenerate: the corners of each are one "
                    "point or lie on one line, so they have no normal and the region no "
                    "plane",
                    i + 1);
    case kPoorPlane:
      // The explanation is chosen by the same kCancellingAgreement threshold that RegionNotes
      // uses.
      return Format("warning: region %zu's plane is poorly determined: rounding alone can "
                    "turn it by up to %.3g degrees (normal agreement %.3g: %s)",
                    i + 1, r.planeTurnBoundDegrees, r.normalAgreement,
                    r.normalAgreement < kCancellingAgreement
                        ? "its polygons' normals nearly cancel, as on a closed surface"
                        : "it has polygons too thin for their normals to be more than "
                          "rounding");
    case kNormalsCancel:
      return Format("warning: region %zu's polygons' normals cancel by their shape (normal "
                    "agreement %.3g, below %.3g): its plane is perpendicular to what is "
                    "left of their sum, and turns with any change of the shape",
                    i + 1, r.normalAgreement, kCancellingAgreement);
    case kNormalsCancelOrOnEdge:
      return Format("warning: region %zu's polygons' normals cancel or stand on edge by "
                    "their shape (normal agreement %.3g): its plane misses the plane its "
                    "points lie near, and points moved up to %.3g where they lie within "
                    "%.3g of a plane",
                    i + 1, r.normalAgreement, r.distanceMoved, r.distanceBefore);
    case kDiagonalOverflow:
      return Format("warning: region %zu's coordinates are too large for the command's "
                    "float arithmetic: a diagonal's squared length overflows float "
                    "(diagonals longer than about 1.8e19), and such a polygon adds nothing "
                    "to the plane; the plane may be wrong",
                    i + 1);
    case kDiagonalUnderflow:
      return Format("warning: region %zu's coordinates are too small for the command's "
                    "float arithmetic: a diagonal's squared length rounds to 0 in float "
                    "(diagonals shorter than about 2.6e-23), and such a polygon adds "
                    "nothing to the plane; the plane may be wrong",
                    i + 1);
  }
  // Reached only for a value that matches no enumerator, such as two bits combined.
  return {};
}

// "1 and 2", "1, 2 and 5": 0-based regions as the report numbers them.
std::string RegionList(const std::vector<int32_t>& regions) {
  // E.g. {0, 1, 4} gives "1, 2 and 5", {3} gives "4", and an empty list gives "".
  std::string text;
  for (size_t k = 0; k < regions.size(); ++k) {
    // " and " goes before the last number, ", " before every other one after the first.
    if (k > 0) text += k + 1 == regions.size() ? " and " : ", ";
    text += std::to_string(regions[k] + 1);
  }
  return text;
}

// "; groups roof, wall": the sets of one kind a face is in.
std::string Sets(const char* one, const char* many, const std::vector<std::string>& names) {
  // A face in no set of this kind adds nothing; the leading "; " is stripped by NoteCheck when no
  // line number comes before it.
  if (names.empty()) return "";
  std::string text = std::string("; ") + Plural(names.size(), one, many) + " ";
  for (size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + DisplayName(names[i]);
  return text;
}

// One summary line, then up to kListed faces beyond and kListed regions beyond, each list followed
// by a count of the rest.
void NoteCheck(const PlanarityCheck& check, std::vector<std::string>& notes) {
  const std::string faces = Counted(size_t(check.facesChecked), "face", "faces");
  const std::string regions = Counted(size_t(check.regionsChecked), "region", "regions");
  if (check.Passed()) {
    notes.push_back(Format("check: %s and %s within %.6g", faces.c_str(), regions.c_str(),
                           check.tolerance));
    return;
  }
  notes.push_back(Format("check: beyond %.6g: %zu of %s, %zu of %s", check.tolerance,
                         check.facesBeyond.size(), faces.c_str(), check.regionsBeyond.size(),
                         regions.c_str()));
  for (size_t i = 0; i < check.facesBeyond.size() && i < kListed; ++i) {
    const FaceBeyond& f = check.facesBeyond[i];
    const FaceLocation& at = f.location;
    // A line of 0 is not shown, so the location may begin with a set's "; ".
    std::string where = at.line > 0 ? "line " + std::to_string(at.line) : "";
    for (NamedSetKind kind : kAllNamedSetKinds)
      where += Sets(InfoOf(kind).one, InfoOf(kind).many, at.sets[kind]);
    if (where.compare(0, 2, "; ") == 0) where.erase(0, 2);
    // The distance between the diagonals is appended only for a quad.
    notes.push_back(Format("face %d%s%s%s: corners up to %.6g from their plane", at.face,
                           where.empty() ? "" : " (", where.c_str(), where.empty() ? "" : ")",
                           f.flatness.distance) +
                    (f.flatness.quad ? Format(", diagonals %.6g apart", f.flatness.diagonalDistance)
                                     : ""));
  }
  if (check.facesBeyond.size() > kListed)
    notes.push_back(Format("... and %s beyond %.6g (--json lists every one)",
                           Counted(check.facesBeyond.size() - kListed, "more face", "more faces").c_str(),
                           check.tolerance));
  for (size_t i = 0; i < check.regionsBeyond.size() && i < kListed; ++i) {
    const RegionBeyond& r = check.regionsBeyond[i];
    // The region is shown 1-based, and the seed face as it is recorded.
    notes.push_back(Format("region %d (seed face %d): the command moved a point by %.6g; its "
                           "points lie within %.6g of their plane",
                           r.region + 1, r.seed, r.distanceMoved, r.distanceBefore));
  }
  if (check.regionsBeyond.size() > kListed)
    notes.push_back(Format("... and %s beyond %.6g (--json lists every one)",
                           Counted(check.regionsBeyond.size() - kListed, "more region", "more regions")
                               .c_str(),
                           check.tolerance));
}

// The polygons from split faces are the host polygons less one for each face that was not split:
// with 100 faces, 3 of them split, and 105 host polygons, 105 - 97 = 8.
std::vector<std::string> FileNotes(const RunRecord& run) {
  std::vector<std::string> notes;
  if (run.splitFaces > 0)
    notes.push_back(Format("%s of more than four corners, split into %s for the host",
                           Counted(run.splitFaces, "face", "faces").c_str(),
                           Counted(run.hostPolygons - (run.faces - run.splitFaces), "polygon",
                                   "polygons").c_str()));
  // One note covers both kinds whenever either is present, so a zero count can be named beside the
  // other.
  if (run.lineElements + run.pointElements > 0)
    notes.push_back(
        Format("not flattened: %s, %s (only faces are)",
               Counted(run.lineElements, "line element (l)", "line elements (l)").c_str(),
               Counted(run.pointElements, "point element (p)", "point elements (p)").c_str()));
  NoteTallies("not read", "unknown statement", "unknown statements", run.unknownStatements, notes);
  NoteTallies("left alone", "superseded statement", "superseded statements",
              run.supersededStatements, notes);
  return notes;
}

// The notes on the run's regions, in order: each region's, the first
// listed of them worded and the rest counted in one line; then those on
// faces in several regions.
void EachRegionNote(const RunRecord& run, size_t listed,
                    const std::function<void(const std::string&)>& use) {
  // listed caps the worded notes over all regions together, not per region.
  const std::vector<RegionRecord>& regions = run.measures.regions;
  size_t shown = 0, more = 0;
  for (size_t i = 0; i < regions.size(); ++i) {
    const unsigned notes = RegionNotes(regions[i]);
    // The walk stops once bit passes notes, because no higher bit can then be set.
    for (unsigned bit = 1; bit <= notes; bit <<= 1) {
      if ((notes & bit) == 0) continue;
      // After the cap, notes are only counted; with listed at SIZE_MAX the cap is never reached.
      if (shown == listed) {
        ++more;
        continue;
      }
      use(RegionNoteText(i, regions[i], RegionNote(bit)));
      ++shown;
    }
  }
  // The count line is written only when some notes were held back.
  if (more > 0)
    use(Format("... and %s on regions (--json lists every one)",
               Counted(more, "more note", "more notes").c_str()));
  const std::vector<FaceInRegions>& faces = run.measures.facesInSeveralRegions;
  // Faces in several regions stay capped at kListed, even when listed is SIZE_MAX.
  for (size_t k = 0; k < faces.size() && k < kListed; ++k)
    use(Format("warning: face %d falls into regions %s: its pieces share no side, so each region "
               "flattens its part into its own plane and the face may stay bent",
               faces[k].face, RegionList(faces[k].regions).c_str()));
  if (faces.size() > kListed)
    use(Format("... and %s in several regions (--json lists every one)",
               Counted(faces.size() - kListed, "more face", "more faces").c_str()));
}

// Empty without --check.
std::vector<std::string> CheckNotes(const RunRecord& run) {
  std::vector<std::string> notes;
  if (run.check) NoteCheck(*run.check, notes);
  return notes;
}

}  // namespace

// Region notes are capped at kListed for the text report.
RunNotes NotesOn(const RunRecord& run) {
  RunNotes notes;
  notes.file = FileNotes(run);
  EachRegionNote(run, kListed, [&](const std::string& note) { notes.regions.push_back(note); });
  notes.check = CheckNotes(run);
  return notes;
}

// SIZE_MAX words every region note; these go straight to use one at a time and are never collected
// into a list.
void EachNote(const RunRecord& run, const std::function<void(const std::string&)>& use) {
  for (const std::string& note : FileNotes(run)) use(note);
  EachRegionNote(run, SIZE_MAX, use);
  for (const std::string& note : CheckNotes(run)) use(note);
}

}  // namespace runner
