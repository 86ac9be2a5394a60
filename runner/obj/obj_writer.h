// Writes an OBJ file back with new point positions and nothing else changed:
// every byte outside the rewritten coordinates is copied as it was read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runner/obj/obj_reader.h"

namespace runner {

// Writes the text of file with the points moved to points (one per vertex,
// in file order). Only a coordinate whose float bits changed is rewritten, in
// the shortest form that reads back to the same float, at its own place (a
// vertex statement continued over several lines keeps its line ends);
// unchanged coordinates keep their original text. write(data, size) takes
// the text piece by piece.
void WriteObj(const ObjFile& file, const std::vector<Vector>& points,
              const std::function<void(const char*, size_t)>& write);

// The same text in memory.
std::string ObjText(const ObjFile& file, const std::vector<Vector>& points);

}  // namespace runner
