// Writes an OBJ file back with new point positions and nothing else changed:
// every byte outside the rewritten coordinates is copied as it was read.
#pragma once

#include <string>
#include <vector>

#include "runner/obj_reader.h"
#include "runner/output_file.h"

namespace runner {

// Where the written text goes, piece by piece.
class TextSink {
 public:
  virtual void Write(const char* data, size_t size) = 0;

 protected:
  ~TextSink() = default;
};

// Writes the text of file with the points moved to points (one per vertex,
// in file order). Only a coordinate whose float bits changed is rewritten, in
// the shortest form that reads back to the same float, at its own place (a
// vertex statement continued over several lines keeps its line ends);
// unchanged coordinates keep their original text.
void WriteObj(const ObjFile& file, const std::vector<Vector>& points, TextSink& out);

inline void WriteObj(const ObjFile& file, const std::vector<Vector>& points, OutputFile& out) {
  struct ToFile final : TextSink {
    explicit ToFile(OutputFile& file) : file(file) {}
    void Write(const char* data, size_t size) override { file.Write(data, size); }
    OutputFile& file;
  } sink(out);
  WriteObj(file, points, sink);
}

// The same text in memory.
std::string ObjText(const ObjFile& file, const std::vector<Vector>& points);

}  // namespace runner
