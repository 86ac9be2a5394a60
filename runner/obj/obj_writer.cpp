/*
 * Rebuilds the file's bytes with moved points: for each vertex in file order, each coordinate
 * whose float bits changed gets its old token replaced by the shortest text for the new value. The
 * bytes between replacements are copied through cursor, and ObjText gathers the pieces into a
 * string.
 */
#include "runner/obj/obj_writer.h"

#include "runner/obj/obj_text.h"
#include "runner/base/same_bits.h"

namespace runner {

void WriteObj(const ObjFile& file, const std::vector<Vector>& points,
              const std::function<void(const char*, size_t)>& write) {
  const std::vector<Vector>& before = file.mesh.points;
  const char* in = file.bytes.data();
  const char* inEnd = in + file.bytes.size();
  const char* cursor = in;  // everything before it is written
  for (size_t k = 0; k < points.size() && k < before.size(); ++k) {
    const float now[3] = {points[k].x, points[k].y, points[k].z};
    const float was[3] = {before[k].x, before[k].y, before[k].z};
    // Bits, not values, are compared, so a 0.0 replacing -0.0 is still rewritten.
    if (SameBits(now[0], was[0]) && SameBits(now[1], was[1]) && SameBits(now[2], was[2])) continue;
    const char* p = in + file.coordinateOffsets[k];
    for (int c = 0; c < 3; ++c) {
      // Passing continuations keeps a vertex split over lines intact.
      p = SkipSeparators(p, inEnd);
      const char* t = NumberEnd(p, inEnd);
      if (!SameBits(now[c], was[c])) {
        write(cursor, size_t(p - cursor));
        char text[kFloatTextMax];
        write(text, size_t(FormatFloat(text, now[c]) - text));
        // Offsets rise with k, so cursor only moves forward.
        cursor = t;
      }
      p = t;
    }
  }
  write(cursor, size_t(inEnd - cursor));
}

std::string ObjText(const ObjFile& file, const std::vector<Vector>& points) {
  std::string text;
  WriteObj(file, points, [&](const char* data, size_t size) { text.append(data, size); });
  return text;
}

}  // namespace runner
