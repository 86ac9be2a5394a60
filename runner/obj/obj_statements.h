// Statements an OBJ file holds that the runner does not read: each kind is
// counted and named in the report, never dropped in silence.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace runner {

struct StatementTally {
  std::string keyword;   // at most kTallyKeywordMax bytes of it
  size_t count = 0;
  size_t firstLine = 0;  // 1-based, in the file
};

// Longer keywords are named (and told apart) by their first bytes.
constexpr size_t kTallyKeywordMax = 64;

// More kinds of unknown statement than this is no OBJ file: an error, which
// also bounds the memory the tallies take.
constexpr size_t kUnknownKindsMax = 1000;

// Kinds in order of first appearance.
using StatementTallies = std::vector<StatementTally>;

}  // namespace runner
