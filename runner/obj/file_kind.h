// Tells an OBJ text from other files by their content, whatever their
// name: text in UTF-16 or UTF-32, binary data and the other mesh formats a
// user may hand over by mistake (PLY, STL, glTF) are refused with a hint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runner {

// The content of a file is told from its first bytes, this many.
constexpr size_t kHeadBytesTold = 4096;

// Where the OBJ text of data starts: after a UTF-8 byte-order mark, or 0.
// Throws Failure (kExitInput) "<name>: not a Wavefront OBJ text file (...)"
// for anything else recognised. data may be the file's head only: total is
// the file's size when known, else UINT64_MAX.
size_t ObjTextStart(const std::string& name, const char* data, size_t size, uint64_t total);

// Whether [begin, end) is the keyword of an OBJ statement (one in
// statement_table.h): a text that starts with anything else is no OBJ file.
bool IsObjKeyword(const char* begin, const char* end);

// Whether the word [begin, end) (up to a blank or a line end) is a damaged
// statement of numbered elements (v, vt, vn, f or fo in statement_table.h): the keyword directly followed by a byte
// that is not an ASCII letter (a digit, a no-break space, a vertical tab,
// a form feed, ...). Read as an unknown statement it would drop an element
// and shift every later index, so it is an error. Returns the keyword's
// length, or 0; words such as "vx" or "fake" are merely unknown.
size_t GluedKeywordLength(const char* begin, const char* end);

// "<name>: not a Wavefront OBJ text file (<why>); <hint>"
std::string NotObjMessage(const std::string& name, const std::string& why);

}  // namespace runner
