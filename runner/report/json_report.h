// The record's JSON document, the one --json prints and the page embeds,
// written piece by piece as the record is walked: its regions, listed faces
// and notes go out one by one and nothing of them is held as a document, so
// that a mesh of millions of regions needs no more memory for its document
// than for a buffer.
//
// The text is what nlohmann::json's dump makes of the same value, byte for
// byte: keys in ascending order, numbers in its shortest round-trip form
// (null where not finite), strings as UTF-8 (a byte that is not part of
// well-formed UTF-8 becomes U+FFFD), and either indented by two spaces
// (--json) or compact (the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runner/report/run_record.h"

namespace runner {

// The version of the JSON document (--json and the page's data); it rises
// with every change that is not compatible. The JSON without a version was 1.
constexpr int kRecordSchema = 2;

class JsonWriter {
 public:
  // Where the text goes, a piece at a time.
  using Sink = std::function<void(const char* data, size_t size)>;
  enum class Layout { kIndented, kCompact };

  // scriptSafe: every '<' is written as \u003c, so that no string can close
  // the page's script element that holds the document.
  JsonWriter(Layout layout, bool scriptSafe, Sink sink);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next member of the object being written. Keys must come in
  // ascending order, as nlohmann::json keeps them; another order throws
  // std::logic_error.
  JsonWriter& Key(const char* key);
  // A value: a number, bool, string, nullptr, or a small fixed part.
  void Value(const nlohmann::json& value);
  template <typename T>
  void Value(const T& value) {
    Value(nlohmann::json(value));
  }
  // Hands what is buffered to the sink.
  void Flush();

 private:
  struct Level {
    bool object;
    size_t count = 0;
    std::string lastKey;
  };
  class Buffer;
  void BeforeValue();
  void Put(const char* data, size_t size);
  void NewLine();

  Layout layout_;
  std::vector<Level> levels_;
  bool keyWritten_ = false;
  std::shared_ptr<Buffer> buffer_;
  std::unique_ptr<nlohmann::detail::serializer<nlohmann::json>> serializer_;
};

// What the page adds to each run's object: its "arrays" member, written by
// the function for run i (the key is written already).
using RunArrays = std::function<void(size_t run, JsonWriter& json)>;

// Writes record's document to json; with arrays, each run has the page's
// "arrays" member too.
void WriteRecordJson(const Record& record, JsonWriter& json, const RunArrays& arrays = nullptr);

}  // namespace runner
