/*
 * Turns --select specs into polygon segments for the host. SelectFaces keeps one byte per face and
 * tries each spec in turn as "all", "none", a named set by its kind's prefix (MarkNamed), or else
 * as face ranges (MarkRanges). Each spec only adds marks, so overlapping or repeated specs give
 * their union. The marked faces are then merged into runs of polygons. Every error is an
 * InputError whose text lists what the mesh has, through NameList or FaceRangeText.
 */
#include "runner/mesh/selection.h"

#include <algorithm>
#include <charconv>

#include "runner/base/failure.h"

namespace runner {

namespace {

// NameList shows at most this many sets, then adds "and N more".
constexpr size_t kNamesListed = 20;

std::string NameList(NamedSetKind kind, const Mesh& mesh, const std::string& meshName) {
  const NamedSetKindInfo& info = InfoOf(kind);
  const std::vector<NamedFaces>& sets = mesh.namedSets[kind];
  if (sets.empty())
    return meshName + " has no " + info.many + " (no " + std::string(info.keyword) + " lines)";
  std::string text = std::string("its ") + info.many + ": ";
  for (size_t i = 0; i < sets.size() && i < kNamesListed; ++i) {
    const int64_t n = sets[i].FaceCount();
    text += (i > 0 ? ", " : "") + sets[i].name + " (" + std::to_string(n) +
            (n == 1 ? " face)" : " faces)");
  }
  if (sets.size() > kNamesListed)
    text += " and " + std::to_string(sets.size() - kNamesListed) + " more";
  return text;
}

std::string FaceRangeText(size_t count, const std::string& meshName) {
  if (count == 1) return meshName + " has 1 face (index 0)";
  return meshName + " has " + std::to_string(count) + " faces (indices 0 to " +
         std::to_string(count - 1) + ")";
}

bool ParseIndex(const std::string& text, size_t begin, size_t end, uint64_t* value) {
  // No sign, no blank, no empty text: from_chars takes digits only.
  std::from_chars_result r = std::from_chars(text.data() + begin, text.data() + end, *value);
  return r.ec == std::errc() && r.ptr == text.data() + end;
}

// Marks the ranges of one spec such as "0-99,250,300-310".
void MarkRanges(const std::string& spec, std::vector<uint8_t>& selected,
                const std::string& meshName) {
  std::string bad = "--select '" + spec + "': expected all, none, ";
  for (const NamedSetKindInfo& info : kNamedSetKindInfo)
    bad += std::string(info.prefix) + std::string(info.argument) + ", ";
  // The last prefix's trailing ", " becomes " or face ranges ...", so the list reads "...,
  // smooth:N or face ranges such as 0-99,250,300-310".
  bad.replace(bad.size() - 2, 2, " or face ranges such as 0-99,250,300-310");
  size_t begin = 0;
  for (;;) {
    size_t comma = spec.find(',', begin);
    size_t end = comma == std::string::npos ? spec.size() : comma;
    // The dash is searched from begin, so it may lie in a later piece; only one before this
    // piece's end counts. In "5,7-9" the first piece "5" sees the dash at 3, past its end 1, and
    // is read as a single index.
    size_t dash = spec.find('-', begin);
    uint64_t first = 0, last = 0;
    if (dash != std::string::npos && dash < end) {
      if (!ParseIndex(spec, begin, dash, &first) || !ParseIndex(spec, dash + 1, end, &last))
        throw InputError(bad);
      if (last < first)
        throw InputError("--select '" + spec + "': the range " + spec.substr(begin, end - begin) +
                         " runs backwards");
    } else {
      if (!ParseIndex(spec, begin, end, &first)) throw InputError(bad);
      last = first;
    }
    // Checking last is enough, since first <= last by now. With 10 faces, "5-10" fails and the
    // message names indices 0 to 9.
    if (last >= selected.size())
      throw InputError("--select '" + spec + "': face " + std::to_string(last) +
                       " does not exist; " + FaceRangeText(selected.size(), meshName));
    std::fill(selected.begin() + ptrdiff_t(first), selected.begin() + ptrdiff_t(last) + 1, 1);
    if (comma == std::string::npos) return;
    begin = comma + 1;
  }
}

// Marks the faces of a named set; false when spec names no kind of set.
bool MarkNamed(const std::string& spec, const Mesh& mesh, const std::string& meshName,
               std::vector<uint8_t>& selected) {
  for (NamedSetKind kind : kAllNamedSetKinds) {
    const NamedSetKindInfo& info = InfoOf(kind);
    if (!spec.starts_with(info.prefix)) continue;
    const std::string name = spec.substr(info.prefix.size());
    // The spec's name goes through the same setName as the file's names, so "smooth:0" and
    // "smooth:00" both find the set "off". The message still quotes the name as written.
    const std::string setName = info.setName != nullptr ? info.setName(name) : name;
    for (const NamedFaces& set : mesh.namedSets[kind]) {
      if (set.name != setName) continue;
      for (const FaceRange& r : set.ranges)
        std::fill(selected.begin() + r.first, selected.begin() + r.second + 1, 1);
      return true;
    }
    // Once a prefix matches, an unknown name is an error; the spec is never retried as face
    // ranges.
    throw InputError("--select '" + spec + "': no " + info.one + " '" + name + "' in " +
                     meshName + "; " + NameList(kind, mesh, meshName));
  }
  return false;
}

}  // namespace

std::vector<Segment> SelectFaces(const std::vector<std::string>& specs, const Mesh& mesh,
                                 const std::string& meshName) {
  const size_t count = mesh.FaceCount();
  // With no specs every face starts selected; otherwise none are until a spec marks them.
  std::vector<uint8_t> selected(count, specs.empty() ? 1 : 0);
  for (const std::string& spec : specs) {
    if (spec == "all") {
      std::fill(selected.begin(), selected.end(), 1);
    } else if (spec == "none") {
      // Adds nothing to the union.
    } else if (!MarkNamed(spec, mesh, meshName, selected)) {
      MarkRanges(spec, selected, meshName);
    }
  }

  // Runs of selected faces; a face's pieces are consecutive polygons, so a
  // run of faces is a run of polygons.
  std::vector<Segment> segments;
  for (size_t i = 0; i < count; ++i) {
    if (!selected[i]) continue;
    // A face's polygons are [FirstPolygon, PolygonEnd), so a face split into pieces contributes
    // all of them.
    const int32_t first = mesh.FirstPolygon(int32_t(i)), last = mesh.PolygonEnd(int32_t(i)) - 1;
    // Adjacent runs merge: faces with polygons 4-5 and 6 become one segment 4-6.
    if (!segments.empty() && segments.back().second + 1 == first)
      segments.back().second = last;
    else
      segments.emplace_back(first, last);
  }
  return segments;
}

}  // namespace runner
