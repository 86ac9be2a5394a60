// Counts in messages and reports: "1 face", "2 faces".
#pragma once

#include <cstddef>
#include <string>

namespace runner {

// The word for n things.
inline const char* Plural(size_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// n and the word for n things.
inline std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + Plural(n, one, many);
}

}  // namespace runner
