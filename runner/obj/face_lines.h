// The line of a face in the file, found again in the text when asked for:
// the reader keeps no line per face, which would cost every run, while
// --check names only the faces it lists. The text is walked statement by
// statement by the reader's rules (line ends, "\" continuations, comments
// that end a statement at their line), counting f and fo statements; in one
// pass, whatever the parts the reader parsed the text in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace runner {

// The 1-based line of each face's keyword (faces 0-based in file order,
// ascending), for the OBJ text [begin, end) that the reader accepted (begin
// past a byte-order mark). A face the text does not have gets line 0.
std::vector<size_t> FaceLines(const char* begin, const char* end, const std::vector<int32_t>& faces);

}  // namespace runner
