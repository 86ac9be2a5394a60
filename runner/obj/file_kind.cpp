#include "runner/obj/file_kind.h"

#include <cstring>
#include <string_view>

#include "runner/base/failure.h"
#include "runner/obj/statement_table.h"

namespace runner {

namespace {

// The first keyword of a text: the word after leading blanks, lower case.
std::string FirstWord(const char* data, size_t size) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  std::string word;
  while (i < size && word.size() < 16 && data[i] != ' ' && data[i] != '\t' && data[i] != '\r' &&
         data[i] != '\n')
    word += char(data[i] >= 'A' && data[i] <= 'Z' ? data[i] - 'A' + 'a' : data[i]), ++i;
  return word;
}

}  // namespace

std::string NotObjMessage(const std::string& name, const std::string& why) {
  return name + ": not a Wavefront OBJ text file (" + why +
         "); flatten-run reads OBJ text in UTF-8 or ASCII: convert the file to OBJ first";
}

bool IsObjKeyword(const char* begin, const char* end) {
  return FindStatement(begin, end) != nullptr;
}

size_t GluedKeywordLength(const char* begin, const char* end) {
  const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The longest numbered keyword the token starts with; the token ends at a
  // blank or a line end, so a byte after the keyword within it is neither.
  size_t longest = 0;
  for (const StatementRule& rule : statement_table::kRules) {
    const size_t n = rule.keyword.size();
    if (rule.numbered && n > longest && size_t(end - begin) > n &&
        std::memcmp(begin, rule.keyword.data(), n) == 0 && !isAsciiLetter(begin[n]))
      longest = n;
  }
  return longest;
}

size_t ObjTextStart(const std::string& name, const char* data, size_t size, uint64_t total) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(data);
  if (size >= 4 && ((u[0] == 0xFF && u[1] == 0xFE && u[2] == 0 && u[3] == 0) ||
                    (u[0] == 0 && u[1] == 0 && u[2] == 0xFE && u[3] == 0xFF)))
    throw InputError(NotObjMessage(name, "UTF-32 text"));
  if (size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF)))
    throw InputError(NotObjMessage(
        name, std::string("UTF-16 text, ") + (u[0] == 0xFF ? "little" : "big") +
                  "-endian; 'iconv -f UTF-16 -t UTF-8' converts it"));
  const std::string_view whole(data, size);
  if (whole.starts_with("glTF"))
    throw InputError(NotObjMessage(name, "a binary glTF file"));
  size_t start = whole.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const char* text = data + start;
  const size_t rest = size - start;
  // Text without a byte-order mark in UTF-16 has a NUL byte in every ASCII
  // character; other binary data has them too.
  const size_t head = rest < kHeadBytesTold ? rest : kHeadBytesTold;
  const void* nul = std::memchr(text, '\0', head);
  const std::string word = FirstWord(text, head);
  if (word == "ply") throw InputError(NotObjMessage(name, "a PLY file"));
  if (word == "solid") throw InputError(NotObjMessage(name, "an STL text file"));
  if (size >= 84 && total != UINT64_MAX) {
    // Binary STL: an 80-byte header, a triangle count, 50 bytes a triangle.
    const uint64_t triangles = uint64_t(u[80]) | uint64_t(u[81]) << 8 | uint64_t(u[82]) << 16 |
                               uint64_t(u[83]) << 24;
    if (84 + 50 * triangles == total) throw InputError(NotObjMessage(name, "a binary STL file"));
  }
  if (!word.empty() && (word[0] == '{' || word[0] == '['))
    throw InputError(NotObjMessage(name, "JSON text, such as a glTF file"));
  if (nul != nullptr) {
    const size_t at = size_t(static_cast<const char*>(nul) - data);
    const bool utf16 = head >= 2 && (text[0] == '\0') != (text[1] == '\0');
    throw InputError(NotObjMessage(
        name, utf16 ? "UTF-16 text without a byte-order mark; 'iconv -f UTF-16LE -t UTF-8' "
                      "(or UTF-16BE) converts it"
                    : "binary data: a NUL byte at offset " + std::to_string(at)));
  }
  return start;
}

}  // namespace runner
