// An OBJ text read by the runner's own reader, as flatten-run reads a file
// once its bytes are in: for tests of what the runner derives from a mesh.
#pragma once

#include <string>

#include "runner/obj/file_kind.h"
#include "runner/obj/obj_reader.h"

namespace test_support {

// The text past its byte-order mark, if any, is where the OBJ text starts.
inline runner::ObjFile ObjFromText(const std::string& text) {
  runner::ObjFile file;
  file.path = "in.obj";
  file.bytes = runner::FileText::Copy(text.data(), text.size());
  runner::ParseObjInParts(
      file, runner::ObjTextStart(file.path, text.data(), text.size(), text.size()), {});
  return file;
}

}  // namespace test_support
