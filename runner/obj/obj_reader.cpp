// OBJ reading: one pass over the text in memory. A large text is cut at a
// line start near its middle and both parts are parsed at once, each on a
// core (obj_parser.cpp); the join then settles what a later part could not
// know alone: line numbers, relative references that reach into an earlier
// part, and the named sets (groups, objects, ...) in force where it starts.
// Positive references may name elements defined further down and are
// checked against the totals at the end.
#include "runner/obj/obj_reader.h"

#include <cstring>
#include <exception>
#include <thread>
#include <unordered_map>

#include "runner/split/face_split.h"
#include "runner/base/failure.h"
#include "runner/obj/file_kind.h"
#include "runner/obj/obj_parser.h"
#include "runner/obj/obj_text.h"
#include "runner/base/plural.h"
#include "runner/base/progress.h"

namespace runner {

namespace {

// Below this size one part: a second thread would cost more than it saves.
constexpr size_t kSplitBytes = size_t(4) << 20;

const char* const kOne[3] = {"vertex", "texture coordinate", "normal"};
const char* const kMany[3] = {"vertices", "texture coordinates", "normals"};

// The named face sets of one kind from the switches of all parts, in file
// order (faces already counted from the file's start).
std::vector<NamedFaces> NamedSets(const std::vector<NameSwitch>& switches, int32_t faces) {
  std::vector<NamedFaces> sets;
  std::unordered_map<std::string, size_t> index;
  std::vector<size_t> current;
  std::vector<size_t> listedAt;  // per set: the switch that last listed it, plus one
  int32_t start = 0;
  auto close = [&](int32_t end) {
    if (end > start)
      for (size_t s : current) {
        std::vector<FaceRange>& ranges = sets[s].ranges;
        if (!ranges.empty() && ranges.back().second + 1 == start)
          ranges.back().second = end - 1;
        else
          ranges.emplace_back(start, end - 1);
      }
    start = end;
  };
  for (size_t c = 0; c < switches.size(); ++c) {
    const NameSwitch& change = switches[c];
    close(change.face);
    current.clear();
    for (const std::string& name : change.names) {
      auto [it, added] = index.try_emplace(name, sets.size());
      if (added) sets.push_back(NamedFaces{name, {}}), listedAt.push_back(0);
      // A name given twice in one statement counts once.
      if (listedAt[it->second] == c + 1) continue;
      listedAt[it->second] = c + 1;
      current.push_back(it->second);
    }
  }
  close(faces);
  return sets;
}

// The error for a text whose first statement, in part after lines lines,
// is no OBJ statement.
Failure NotObj(const std::string& name, size_t lines, const ObjPart& part) {
  return InputError(NotObjMessage(name, "line " + std::to_string(lines + part.firstStatementLine) +
                                            " starts with " + part.firstStatement +
                                            ", which is no OBJ statement"));
}

}  // namespace

static_assert(FileText::kHeadBytes >= kHeadBytesTold, "the runner's head holds what tells the content");

void CheckObjHead(const std::string& name, const char* head, size_t size, uint64_t total) {
  const size_t start = ObjTextStart(name, head, size, total);
  const char* end = head + size;
  if (total != size) {
    // The head's whole statements only.
    end = head + start;
    for (const char* p = head + start; p < head + size;) {
      const void* newline = std::memchr(p, '\n', size_t(head + size - p));
      if (newline == nullptr) break;
      p = static_cast<const char*>(newline) + 1;
      if (StartsStatement(head, p)) end = p;
    }
  }
  ObjPart part;
  ParsePart(head, head + start, end, true, part, nullptr);
  if (part.firstStatementLine != 0 && !part.firstStatementKnown) throw NotObj(name, 0, part);
}

namespace {

class Join {
 public:
  explicit Join(ObjFile& file) : file_(file), mesh_(file.mesh) {}

  Failure At(size_t line, const std::string& message) const {
    return InputError(file_.path + ":" + std::to_string(line) + ": " + message);
  }

  // Adds the next part; throws the first problem in file order.
  void Add(ObjPart& part) {
    // A file whose first statement is no OBJ statement stops there.
    if (!seenStatement_ && part.firstStatementLine != 0) {
      seenStatement_ = true;
      if (!part.firstStatementKnown) throw NotObj(file_.path, lines_, part);
    }
    // Else the earliest of: a reference into an earlier part that is not
    // there, one kind of unknown statement too many, the part's own problem.
    size_t line = part.problem ? part.problem->line : SIZE_MAX;
    std::string message = part.problem ? part.problem->message : "";
    const size_t counts[3] = {mesh_.points.size(), file_.texcoords, file_.normals};
    // The part stopped at its problem: every reference it kept was read
    // before it, even on the same line.
    for (const ReachAbove& r : part.reachAbove) {
      const size_t above = counts[r.kind] + r.aboveInPart;
      if (int64_t(above) + r.raw < 0 && r.line <= line) {
        line = r.line;
        message = "relative " + std::string(kOne[r.kind]) + " index " + std::to_string(r.raw) +
                  " is out of range: " + Counted(above, kOne[r.kind], kMany[r.kind]) +
                  " defined above this line";
        break;
      }
    }
    const size_t tooMany = Merge(file_.unknownStatements, unknownIndex_, part.unknown, kUnknownKindsMax);
    if (tooMany < part.unknown.size() && part.unknown[tooMany].firstLine < line) {
      line = part.unknown[tooMany].firstLine;
      message = TooManyKinds(part.unknown[tooMany].keyword);
    }
    Merge(file_.supersededStatements, supersededIndex_, part.superseded, SIZE_MAX);
    if (line != SIZE_MAX) throw At(lines_ + line, message);

    const int32_t base = int32_t(mesh_.points.size());
    const size_t faceBase = mesh_.polygons.size();
    const size_t poolBase = cornerPool_.size();
    for (size_t slot : part.polygonSlots) (&part.polygons[slot / 4].a)[slot % 4] += base;
    for (size_t slot : part.poolSlots) part.cornerPool[slot] += base;
    for (int k = 0; k < 3; ++k)
      if (part.largest[k].value > largest_[k].value)
        largest_[k] = LargestReference{part.largest[k].value, lines_ + part.largest[k].line};
    for (const LongFace& face : part.longFaces)
      longFaces_.push_back(LongFace{faceBase + face.face, poolBase + face.first, face.count});
    Append(cornerPool_, part.cornerPool);
    Append(mesh_.points, part.points);
    Append(file_.coordinateOffsets, part.coordinateOffsets);
    Append(mesh_.polygons, part.polygons);
    for (NamedSetKind kind : kAllNamedSetKinds)
      for (NameSwitch& change : part.switches[kind]) {
        change.face += int32_t(faceBase);
        switches_[kind].push_back(std::move(change));
      }
    lines_ += part.lines;
    file_.texcoords += part.texcoords;
    file_.normals += part.normals;
    file_.lineElements += part.lineElements;
    file_.pointElements += part.pointElements;
  }

  void Finish(bool showProgress) {
    file_.lineCount = lines_;
    const size_t totals[3] = {mesh_.points.size(), file_.texcoords, file_.normals};
    for (int k = 0; k < 3; ++k)
      if (largest_[k].value > 0 && size_t(largest_[k].value) > totals[k])
        throw At(largest_[k].line, std::string(kOne[k]) + " index " +
                                       std::to_string(largest_[k].value) +
                                       " is out of range: the file has " +
                                       Counted(totals[k], kOne[k], kMany[k]));
    if (mesh_.points.size() > size_t(INT32_MAX))
      throw InputError(file_.path + ": more vertices than 32-bit indices can name");
    if (mesh_.polygons.size() > size_t(INT32_MAX))
      throw InputError(file_.path + ": more faces than 32-bit indices can name");
    if (lines_ == 0) throw InputError(file_.path + ": the file is empty: no faces to flatten");
    if (mesh_.polygons.empty()) {
      std::string others;
      if (file_.lineElements + file_.pointElements > 0)
        others = ", " + Counted(file_.lineElements, "l line", "l lines") + " and " +
                 Counted(file_.pointElements, "p line", "p lines") + ", which are not flattened";
      throw At(lines_, "no faces to flatten (" + Counted(mesh_.points.size(), "vertex", "vertices") +
                           ", no f lines" + others + ")");
    }
    const int32_t faces = int32_t(mesh_.polygons.size());
    for (NamedSetKind kind : kAllNamedSetKinds)
      mesh_.namedSets[kind] = NamedSets(switches_[kind], faces);
    size_t splitCorners = 0;
    for (const LongFace& face : longFaces_)
      if (face.count > 4) ++file_.splitFaces, splitCorners += face.count;
    if (file_.splitFaces > 0) SplitLongFaces(splitCorners, showProgress);
    KeepFileCorners();
  }

 private:
  // Adds a part's tallies to the file's; returns the position of the first
  // of them that makes more than most kinds (else their count).
  size_t Merge(StatementTallies& to, std::unordered_map<std::string, size_t>& index,
               const StatementTallies& from, size_t most) {
    size_t tooMany = from.size();
    for (size_t i = 0; i < from.size(); ++i) {
      auto [it, added] = index.try_emplace(from[i].keyword, to.size());
      if (added) {
        if (to.size() == most && tooMany == from.size()) tooMany = i;
        to.push_back(StatementTally{from[i].keyword, 0, lines_ + from[i].firstLine});
      }
      to[it->second].count += from[i].count;
    }
    return tooMany;
  }

  template <typename T>
  static void Append(std::vector<T>& to, std::vector<T>& from) {
    if (to.empty())
      to = std::move(from);
    else
      to.insert(to.end(), from.begin(), from.end());
    std::vector<T>().swap(from);
  }

  // Every face of more than four corners becomes its pieces; faceStarts
  // then tells which polygons are whose.
  void SplitLongFaces(size_t splitCorners, bool showProgress) {
    Progress shown(showProgress, "splitting faces of " + file_.path, splitCorners);
    SplitProgress progress{shown};
    std::vector<Polygon> split;
    split.reserve(mesh_.polygons.size() + cornerPool_.size());
    std::vector<int32_t>& starts = mesh_.faceStarts;
    starts.reserve(mesh_.polygons.size() + 1);
    size_t next = 0;
    for (size_t f = 0; f < mesh_.polygons.size(); ++f) {
      if (split.size() >= size_t(INT32_MAX))
        throw InputError(file_.path + ": more polygons than 32-bit indices can name");
      starts.push_back(int32_t(split.size()));
      const bool listed = next < longFaces_.size() && longFaces_[next].face == f;
      const LongFace* face = listed ? &longFaces_[next++] : nullptr;
      if (face != nullptr && face->count > 4)
        SplitFace(cornerPool_.data() + face->first, face->count, mesh_.points, split, &progress);
      else
        split.push_back(mesh_.polygons[f]);
    }
    starts.push_back(int32_t(split.size()));
    mesh_.polygons = std::move(split);
  }

  // The pool goes to the mesh, which gives each face its corners as the
  // file lists them (Mesh::FaceCorners); the long faces' corners lie in it
  // face after face.
  void KeepFileCorners() {
    if (longFaces_.empty()) return;
    const size_t faces = mesh_.FaceCount();
    std::vector<size_t>& starts = mesh_.cornerStarts;
    starts.reserve(faces + 1);
    size_t next = 0, end = 0;
    for (size_t f = 0; f < faces; ++f) {
      starts.push_back(end);
      if (next < longFaces_.size() && longFaces_[next].face == f) end += longFaces_[next++].count;
    }
    starts.push_back(end);
    mesh_.cornerPool = std::move(cornerPool_);
  }

  ObjFile& file_;
  Mesh& mesh_;
  size_t lines_ = 0;
  bool seenStatement_ = false;
  LargestReference largest_[3];
  std::vector<int32_t> cornerPool_;
  std::vector<LongFace> longFaces_;
  PerNamedSetKind<std::vector<NameSwitch>> switches_;
  std::unordered_map<std::string, size_t> unknownIndex_, supersededIndex_;
};

// Where the second part starts: at the first statement that starts a line
// past the middle, or nothing (end) when the text is small or has no such
// line.
const char* SplitPoint(const char* begin, const char* end) {
  if (size_t(end - begin) < kSplitBytes) return end;
  const char* p = begin + (end - begin) / 2;
  for (;;) {
    const void* newline = std::memchr(p, '\n', size_t(end - p));
    if (newline == nullptr) return end;
    p = static_cast<const char*>(newline) + 1;
    if (p == end || StartsStatement(begin, p)) return p;
  }
}

void Parse(ObjFile& file, size_t start, bool showProgress) {
  file.textStart = start;
  const char* base = file.bytes.data();
  const char* end = base + file.bytes.size();
  const char* split = SplitPoint(base + start, end);
  ObjPart first, second;
  std::exception_ptr secondFailure;
  std::thread secondParse;
  if (split < end)
    secondParse = std::thread([&] {
      try {
        ParsePart(base, split, end, false, second, nullptr);
      } catch (...) {
        secondFailure = std::current_exception();
      }
    });
  {
    Progress progress(showProgress, "parsing " + file.path, size_t(split - base) - start);
    try {
      ParsePart(base, base + start, split, true, first, &progress);
    } catch (...) {
      if (secondParse.joinable()) secondParse.join();
      throw;
    }
  }
  if (secondParse.joinable()) secondParse.join();
  Join join(file);
  join.Add(first);
  if (secondFailure) std::rethrow_exception(secondFailure);
  if (split < end) join.Add(second);
  join.Finish(showProgress);
}

}  // namespace

void ParseObjInParts(ObjFile& file, size_t start, const std::vector<size_t>& cuts) {
  file.textStart = start;
  const char* base = file.bytes.data();
  Join join(file);
  size_t from = start;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t to = i < cuts.size() ? cuts[i] : file.bytes.size();
    ObjPart part;
    ParsePart(base, base + from, base + to, i == 0, part, nullptr);
    join.Add(part);
    from = to;
  }
  join.Finish(false);
}

std::string InputName(const std::string& path) { return path == "-" ? "stdin" : path; }

ObjFile ReadObj(const std::string& path, bool showProgress) {
  ObjFile file;
  file.path = InputName(path);
  file.bytes = FileText::Read(path, showProgress,
                              [&](const char* head, size_t size, uint64_t total) {
                                CheckObjHead(file.path, head, size, total);
                              });
  const size_t start =
      ObjTextStart(file.path, file.bytes.data(), file.bytes.size(), file.bytes.size());
  Parse(file, start, showProgress);
  return file;
}

}  // namespace runner
