/*
 * Streams JSON text through a writer that checks its structure as it goes, then uses it to write
 * the runner's record. JsonWriter keeps a stack of open objects and arrays, each with its member
 * count and last key. It puts the brackets, commas, keys and indentation itself, and hands each
 * value, whole subtrees included, to nlohmann's serializer. Both write into one Buffer, which
 * optionally escapes '<' and passes the text to the sink in chunks of about 64 KiB.
 * WriteRecordJson must write every object's keys in ascending order, since Key throws otherwise,
 * and it ends with Flush so that the last partial chunk reaches the sink.
 */
#include "runner/report/json_report.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "runner/base/display_name.h"
#include "runner/report/run_notes.h"
#include "runner/base/version.h"

namespace runner {

// The text on its way to the sink: nlohmann's serializer writes its numbers
// and strings here, and the writer its brackets, commas and keys.
class JsonWriter::Buffer : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  // Reserves the flush threshold plus slack, because a flush happens only after an append has
  // reached or passed kFlushAt.
  Buffer(bool scriptSafe, Sink sink) : scriptSafe_(scriptSafe), sink_(std::move(sink)) {
    text_.reserve(kFlushAt + 4096);
  }
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* data, size_t size) override {
    if (!scriptSafe_) {
      text_.append(data, size);
    } else {
      for (size_t i = 0; i < size; ++i) {
        if (data[i] == '<')
          text_ += "\\u003c";
        else
          text_ += data[i];
      }
    }
    // Text below the threshold stays here until Flush. The destructor is defaulted and the Buffer
    // does not flush itself, so a tail that is never flushed never reaches the sink.
    if (text_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    if (text_.empty()) return;
    sink_(text_.data(), text_.size());
    text_.clear();
  }

 private:
  // 65536 bytes.
  static constexpr size_t kFlushAt = size_t(1) << 16;
  bool scriptSafe_;
  Sink sink_;
  std::string text_;
};

// The serializer and the writer share buffer_, because nlohmann's output adapter is held by shared
// pointer. The ' ' is the indent character used by dump.
JsonWriter::JsonWriter(Layout layout, bool scriptSafe, Sink sink)
    : layout_(layout),
      buffer_(std::make_shared<Buffer>(scriptSafe, std::move(sink))),
      // Every text from the file is valid UTF-8 already (DisplayName);
      // should a byte that is not slip through, it is replaced rather than
      // the run aborted.
      serializer_(std::make_unique<nlohmann::detail::serializer<nlohmann::json>>(
          buffer_, ' ', nlohmann::json::error_handler_t::replace)) {}

JsonWriter::~JsonWriter() = default;

void JsonWriter::Put(const char* data, size_t size) { buffer_->write_characters(data, size); }

// Compact layout writes nothing here. Indented layout writes a newline and then 2 spaces per open
// level, in pieces of at most 64: three open levels give 6 spaces.
void JsonWriter::NewLine() {
  if (layout_ != Layout::kIndented) return;
  static const std::string kSpaces(64, ' ');
  Put("\n", 1);
  for (size_t indent = 2 * levels_.size(); indent > 0;) {
    const size_t n = std::min(indent, kSpaces.size());
    Put(kSpaces.data(), n);
    indent -= n;
  }
}

// At top level nothing precedes a value. In an object, the separator was already written by Key,
// so this only consumes the key. In an array, this writes a comma before every element but the
// first, then the indentation.
void JsonWriter::BeforeValue() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.object) {
    if (!keyWritten_) throw std::logic_error("JSON: a member's value without its key");
    keyWritten_ = false;
    return;
  }
  if (level.count++ > 0) Put(",", 1);
  NewLine();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  Put("{", 1);
  levels_.push_back(Level{true, 0, {}});
}

void JsonWriter::BeginArray() {
  BeforeValue();
  Put("[", 1);
  levels_.push_back(Level{false, 0, {}});
}

// The level is popped before NewLine, so the closing brace lines up with its parent. An empty
// object gives "{}" with no line break.
void JsonWriter::EndObject() {
  if (levels_.empty() || !levels_.back().object || keyWritten_)
    throw std::logic_error("JSON: an object ends where none is open, or after a key");
  const bool empty = levels_.back().count == 0;
  levels_.pop_back();
  if (!empty) NewLine();
  Put("}", 1);
}

void JsonWriter::EndArray() {
  if (levels_.empty() || levels_.back().object)
    throw std::logic_error("JSON: an array ends where none is open");
  const bool empty = levels_.back().count == 0;
  levels_.pop_back();
  if (!empty) NewLine();
  Put("]", 1);
}

// Keys must strictly ascend by std::string comparison. "faces" then "faces_flattened" is accepted,
// because a prefix sorts first. A repeated key throws, because compare returns 0.
JsonWriter& JsonWriter::Key(const char* key) {
  if (levels_.empty() || !levels_.back().object || keyWritten_)
    throw std::logic_error(std::string("JSON: key '") + key + "' outside an object's members");
  Level& level = levels_.back();
  if (level.count > 0 && level.lastKey.compare(key) >= 0)
    throw std::logic_error(std::string("JSON: key '") + key + "' after '" + level.lastKey +
                           "': the keys must ascend");
  level.lastKey = key;
  if (level.count++ > 0) Put(",", 1);
  NewLine();
  Put("\"", 1);
  Put(key, std::strlen(key));
  if (layout_ == Layout::kIndented)
    Put("\": ", 3);
  else
    Put("\":", 2);
  keyWritten_ = true;
  return *this;
}

// The last argument is the current depth's indentation, so the lines of a nested subtree line up
// with the writer's own. In compact layout both the indent step and the current indent are 0.
// ensure_ascii is false, so UTF-8 is kept as it is.
void JsonWriter::Value(const nlohmann::json& value) {
  BeforeValue();
  const bool indented = layout_ == Layout::kIndented;
  serializer_->dump(value, indented, false, indented ? 2 : 0,
                    indented ? static_cast<unsigned>(2 * levels_.size()) : 0);
}

void JsonWriter::Flush() { buffer_->Flush(); }

// ------------------------------------------------------------ the record

namespace {

// Each tally is written with its keys in ascending order: count, first_line, keyword.
void WriteTallies(JsonWriter& json, const StatementTallies& tallies) {
  json.BeginArray();
  for (const StatementTally& t : tallies) {
    json.BeginObject();
    json.Key("count").Value(t.count);
    json.Key("first_line").Value(t.firstLine);
    json.Key("keyword").Value(DisplayName(t.keyword));
    json.EndObject();
  }
  json.EndArray();
}

// The keys are listed alphabetically, because Key rejects any other order.
void WriteRegion(JsonWriter& json, const RegionRecord& r) {
  json.BeginObject();
  json.Key("faces").Value(r.faces);
  json.Key("max_distance_after").Value(r.distanceAfter);
  json.Key("max_distance_before").Value(r.distanceBefore);
  json.Key("max_distance_moved").Value(r.distanceMoved);
  json.Key("normal_agreement").Value(r.normalAgreement);
  json.Key("normals_cancel_by_shape").Value(r.normalsCancelByShape);
  json.Key("plane_turn_bound_degrees").Value(r.planeTurnBoundDegrees);
  json.Key("points").Value(r.points);
  json.Key("points_moved").Value(r.pointsMoved);
  json.Key("points_moved_later").Value(r.pointsMovedLater);
  json.Key("poorly_determined_plane").Value(r.poorlyDeterminedPlane);
  json.Key("seed").Value(r.seed);
  json.Key("squared_diagonal_overflow").Value(r.squaredDiagonalOverflow);
  json.Key("squared_diagonal_underflow").Value(r.squaredDiagonalUnderflow);
  json.EndObject();
}

void WriteNames(JsonWriter& json, const std::vector<std::string>& names) {
  json.BeginArray();
  for (const std::string& name : names) json.Value(DisplayName(name));
  json.EndArray();
}

// The names of the sets a face is in, a list per kind of named set that
// locates a face, keyed by the kind's plural ("groups"): those whose key
// sorts after `after` and before `before`, so that the face's keys stay in
// order among its other keys.
void WriteSetsBetween(JsonWriter& json, const FaceLocation& at, std::string_view after,
                      std::string_view before) {
  // Keeps only kinds that locate a face and whose plural lies strictly between the bounds. A
  // plural equal to a bound is left out. The kinds are then sorted, because Key needs them in
  // ascending order.
  std::vector<NamedSetKind> kinds;
  for (NamedSetKind kind : kAllNamedSetKinds)
    if (InfoOf(kind).located && InfoOf(kind).many > after && InfoOf(kind).many < before)
      kinds.push_back(kind);
  std::sort(kinds.begin(), kinds.end(), [](NamedSetKind a, NamedSetKind b) {
    return std::string_view(InfoOf(a).many) < InfoOf(b).many;
  });
  for (NamedSetKind kind : kinds) {
    json.Key(InfoOf(kind).many);
    WriteNames(json, at.sets[kind]);
  }
}

// --check's findings: the tolerance, what was checked and what is beyond
// it, every face and region beyond listed (faces with where they are).
void WriteCheck(JsonWriter& json, const PlanarityCheck& check) {
  json.BeginObject();
  json.Key("faces").BeginArray();
  for (const FaceBeyond& f : check.facesBeyond) {
    const FaceLocation& at = f.location;
    json.BeginObject();
    // The face's own keys act as fences, and the set lists fall into the gaps between them. "" is
    // below every key, and "\x7f" is above keys made of letters and underscores. For example,
    // "groups" sorts after "face" and before "line", so it is written between them.
    WriteSetsBetween(json, at, "", "diagonal_distance");
    json.Key("diagonal_distance");
    // Only a quad has a diagonal distance; any other face gets null.
    if (f.flatness.quad)
      json.Value(f.flatness.diagonalDistance);
    else
      json.Value(nullptr);
    WriteSetsBetween(json, at, "diagonal_distance", "face");
    json.Key("face").Value(at.face);
    WriteSetsBetween(json, at, "face", "line");
    json.Key("line");
    // A line of zero or less is written as null.
    if (at.line > 0)
      json.Value(at.line);
    else
      json.Value(nullptr);
    WriteSetsBetween(json, at, "line", "max_distance_before");
    json.Key("max_distance_before").Value(f.flatness.distance);
    WriteSetsBetween(json, at, "max_distance_before", "\x7f");
    json.EndObject();
  }
  json.EndArray();
  json.Key("faces_beyond").Value(check.facesBeyond.size());
  json.Key("faces_checked").Value(check.facesChecked);
  json.Key("regions").BeginArray();
  for (const RegionBeyond& r : check.regionsBeyond) {
    json.BeginObject();
    json.Key("max_distance_before").Value(r.distanceBefore);
    json.Key("max_distance_moved").Value(r.distanceMoved);
    // Region numbers are written from 1, as in faces_in_several_regions.
    json.Key("region").Value(r.region + 1);
    json.Key("seed").Value(r.seed);
    json.EndObject();
  }
  json.EndArray();
  json.Key("regions_beyond").Value(check.regionsBeyond.size());
  json.Key("regions_checked").Value(check.regionsChecked);
  json.Key("tolerance").Value(check.tolerance);
  json.Key("within_tolerance").Value(check.Passed());
  json.EndObject();
}

void WriteRun(JsonWriter& json, const RunRecord& run, size_t index, const RunArrays& arrays) {
  json.BeginObject();
  // "arrays" sorts before "check", so it comes first. The callback receives the writer with the
  // key pending and must write exactly one value; otherwise the next Key or EndObject throws.
  // Without a callback, the key is omitted.
  if (arrays) arrays(index, json.Key("arrays"));
  json.Key("check");
  if (run.check)
    WriteCheck(json, *run.check);
  else
    json.Value(nullptr);
  json.Key("faces").Value(run.faces);
  json.Key("faces_flattened").Value(run.measures.facesFlattened);
  json.Key("faces_in_several_regions").BeginArray();
  for (const FaceInRegions& f : run.measures.facesInSeveralRegions) {
    json.BeginObject();
    json.Key("face").Value(f.face);
    json.Key("regions").BeginArray();
    for (int32_t r : f.regions) json.Value(r + 1);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("host_polygons").Value(run.hostPolygons);
  json.Key("line_elements").Value(run.lineElements);
  const Matrix& m = run.matrix;
  json.Key("matrix").BeginArray();
  // The 12 numbers are the offset, then axes X, Y and Z, each as x, y, z.
  for (double x : {m.offset.x, m.offset.y, m.offset.z, m.axisX.x, m.axisX.y, m.axisX.z, m.axisY.x,
                   m.axisY.y, m.axisY.z, m.axisZ.x, m.axisZ.y, m.axisZ.z})
    json.Value(x);
  json.EndArray();
  json.Key("name").Value(run.name);
  json.Key("notes").BeginArray();
  EachNote(run, [&](const std::string& note) { json.Value(note); });
  json.EndArray();
  json.Key("point_elements").Value(run.pointElements);
  json.Key("points").Value(run.points);
  json.Key("points_moved").Value(run.measures.pointsMoved);
  json.Key("regions").BeginArray();
  for (const RegionRecord& r : run.measures.regions) WriteRegion(json, r);
  json.EndArray();
  json.Key("segments").Value(run.segments);
  json.Key("selected").Value(run.selected);
  json.Key("split_faces").Value(run.splitFaces);
  json.Key("superseded_statements");
  WriteTallies(json, run.supersededStatements);
  json.Key("undo_checked").Value(run.undoChecked);
  json.Key("unknown_statements");
  WriteTallies(json, run.unknownStatements);
  json.EndObject();
}

// An empty name is written as null rather than "".
void NameOrNull(JsonWriter& json, const std::string& name) {
  if (name.empty())
    json.Value(nullptr);
  else
    json.Value(name);
}

}  // namespace

void WriteRecordJson(const Record& record, JsonWriter& json, const RunArrays& arrays) {
  using Json = nlohmann::json;
  const Times& t = record.seconds;
  const PageFaults& f = record.pageFaults;
  const std::optional<bool>& within = record.totals.withinTolerance;
  json.BeginObject();
  json.Key("input");
  NameOrNull(json, record.input);
  json.Key("module").Value(record.module);
  json.Key("output");
  NameOrNull(json, record.output);
  // Keys inside a nlohmann::json object are not checked by Key. The default nlohmann::json stores
  // objects in a sorted map, so they come out in sorted order whatever order they are listed in
  // here.
  json.Key("page_faults")
      .Value(Json{{"whole_run", f.wholeRun},
                  {"execute", f.execute},
                  {"module_own", f.moduleOwn},
                  {"host_services", f.hostServices},
                  {"region_labels", f.regionLabels}});
  json.Key("runs").BeginArray();
  for (size_t i = 0; i < record.runs.size(); ++i) WriteRun(json, record.runs[i], i, arrays);
  json.EndArray();
  json.Key("schema").Value(kRecordSchema);
  // Seconds are converted to milliseconds by 1e3. "write" is null when record.output is empty.
  json.Key("times_ms")
      .Value(Json{{"load", t.load * 1e3},
                  {"module_start", t.moduleStart * 1e3},
                  {"execute", t.execute * 1e3},
                  {"neighbour_build", t.neighbourBuild * 1e3},
                  {"write", record.output.empty() ? Json(nullptr) : Json(t.write * 1e3)},
                  {"module_own", t.moduleOwn * 1e3},
                  {"host_services", t.hostServices * 1e3},
                  {"undo_snapshot", t.undoSnapshot * 1e3},
                  {"write_checks", t.writeChecks * 1e3},
                  {"neighbour_free", t.neighbourFree * 1e3},
                  {"region_labels", t.regionLabels * 1e3}});
  // within_tolerance is null when the optional is unset.
  json.Key("totals")
      .Value(Json{{"regions", record.totals.regions},
                  {"faces_flattened", record.totals.facesFlattened},
                  {"points_moved", record.totals.pointsMoved},
                  {"within_tolerance", within ? Json(*within) : Json(nullptr)}});
  json.Key("version").Value(kVersion);
  json.EndObject();
  // Pushes out the last chunk held by the Buffer, which would otherwise be lost.
  json.Flush();
}

}  // namespace runner
