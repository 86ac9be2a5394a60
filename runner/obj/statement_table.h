// What each OBJ statement is, in one table: whether a text starts as an OBJ
// file, how the parser reads a statement, where the face-line walk finds a
// face, and which of the reader's counts a statement adds to. A statement
// whose keyword is not in the table is unknown.
//
// The parser looks a keyword up for every statement of files of millions of
// lines, so the lookup is no scan of the table: one-byte keywords index an
// array by their byte, longer ones a small hash table, both built from the
// table when the runner is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runner/mesh/named_set_kinds.h"

namespace runner {

enum class StatementKind : uint8_t {
  kUnknown,     // no OBJ statement: tallied by its keyword
  kData,        // v: its coordinates are read
  kFace,        // f and fo: read into the mesh's faces
  kNamedSet,    // g, o, usemtl, s: names sets of the faces after it
  kCounted,     // vt, vn, l, p: counted, for references and the report
  kSuperseded,  // by later versions of the format: tallied, left alone
  kLeftAlone,   // the other OBJ statements (free-form geometry, display)
};

// The count a counted statement adds to.
enum class StatementCount : uint8_t { kTexcoords, kNormals, kLineElements, kPointElements };

struct StatementRule {
  std::string_view keyword;
  StatementKind kind;
  uint8_t which = 0;  // kCounted: a StatementCount; kNamedSet: a NamedSetKind
  // Its data may be followed by a comment: a "#" at the start of a word
  // after the keyword ends the statement.
  bool commentAfterData = false;
  // Its elements are referred to by number, so that losing one would shift
  // every later reference: its keyword run into the next byte is a damaged
  // statement, never an unknown one.
  bool numbered = false;
};

namespace statement_table {

using K = StatementKind;
constexpr uint8_t Count(StatementCount c) { return uint8_t(c); }
// The statement of a kind of named set, from that kind's table.
constexpr StatementRule NamedSet(NamedSetKind kind) {
  return {InfoOf(kind).keyword, K::kNamedSet, uint8_t(kind)};
}

inline constexpr StatementRule kRules[] = {
    {"v", K::kData, 0, true, true},
    {"vt", K::kCounted, Count(StatementCount::kTexcoords), true, true},
    {"vn", K::kCounted, Count(StatementCount::kNormals), true, true},
    {"f", K::kFace, 0, true, true},
    {"fo", K::kFace, 0, true, true},  // the older spelling of f
    {"l", K::kCounted, Count(StatementCount::kLineElements), true, false},
    {"p", K::kCounted, Count(StatementCount::kPointElements), true, false},
    NamedSet(NamedSetKind::kGroup),
    NamedSet(NamedSetKind::kObject),
    NamedSet(NamedSetKind::kMaterial),
    NamedSet(NamedSetKind::kSmoothing),
    // Free-form geometry and display.
    {"vp", K::kLeftAlone}, {"mg", K::kLeftAlone},
    {"mtllib", K::kLeftAlone}, {"usemap", K::kLeftAlone}, {"maplib", K::kLeftAlone},
    {"cstype", K::kLeftAlone}, {"deg", K::kLeftAlone}, {"bmat", K::kLeftAlone},
    {"step", K::kLeftAlone}, {"curv", K::kLeftAlone}, {"curv2", K::kLeftAlone},
    {"surf", K::kLeftAlone}, {"parm", K::kLeftAlone}, {"trim", K::kLeftAlone},
    {"hole", K::kLeftAlone}, {"scrv", K::kLeftAlone}, {"sp", K::kLeftAlone},
    {"end", K::kLeftAlone}, {"con", K::kLeftAlone}, {"bevel", K::kLeftAlone},
    {"c_interp", K::kLeftAlone}, {"d_interp", K::kLeftAlone}, {"lod", K::kLeftAlone},
    {"shadow_obj", K::kLeftAlone}, {"trace_obj", K::kLeftAlone}, {"ctech", K::kLeftAlone},
    {"stech", K::kLeftAlone}, {"call", K::kLeftAlone}, {"csh", K::kLeftAlone},
    {"bsp", K::kSuperseded}, {"bzp", K::kSuperseded}, {"cdc", K::kSuperseded},
    {"cdp", K::kSuperseded}, {"res", K::kSuperseded},
};

constexpr size_t kRuleCount = sizeof(kRules) / sizeof(kRules[0]);
static_assert(kRuleCount < 255, "rule numbers fit a byte, 0 meaning none");

constexpr bool EveryNamedSetKindOnce() {
  for (NamedSetKind kind : kAllNamedSetKinds) {
    size_t rows = 0;
    for (const StatementRule& r : kRules) rows += r.kind == K::kNamedSet && r.which == uint8_t(kind);
    if (rows != 1) return false;
  }
  return true;
}
static_assert(EveryNamedSetKindOnce(), "each kind of named set has its statement");

constexpr size_t LongestKeyword() {
  size_t n = 0;
  for (const StatementRule& r : kRules) n = r.keyword.size() > n ? r.keyword.size() : n;
  return n;
}
constexpr size_t kLongestKeyword = LongestKeyword();

// Keywords of two bytes or more: open addressing over a power of two of
// slots, a little over twice the keywords, keyed by a keyword's first eight
// bytes packed in a word (compared as one; the rest, of the few longer
// keywords, byte by byte).
constexpr size_t kSlotBits = 7;
constexpr size_t kSlots = size_t(1) << kSlotBits;
static_assert(kSlots >= 2 * kRuleCount, "the hash table stays sparse");

constexpr uint64_t Packed(const char* k, size_t n) {
  uint64_t word = 0;
  for (size_t i = 0; i < n && i < 8; ++i) word |= uint64_t(uint8_t(k[i])) << (8 * i);
  return word;
}

constexpr size_t Hash(uint64_t packed, size_t n) {
  return size_t(((packed ^ n) * 0xFF51AFD7ED558CCDull) >> (64 - kSlotBits));
}

// Rule number plus one per byte of a one-byte keyword; 0: none.
constexpr std::array<uint8_t, 256> OneByteRules() {
  std::array<uint8_t, 256> rules{};
  for (size_t i = 0; i < kRuleCount; ++i)
    if (kRules[i].keyword.size() == 1) rules[uint8_t(kRules[i].keyword[0])] = uint8_t(i + 1);
  return rules;
}

constexpr std::array<uint8_t, kSlots> HashedRules() {
  std::array<uint8_t, kSlots> slots{};
  for (size_t i = 0; i < kRuleCount; ++i) {
    const std::string_view k = kRules[i].keyword;
    if (k.size() < 2) continue;
    size_t slot = Hash(Packed(k.data(), k.size()), k.size());
    while (slots[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    slots[slot] = uint8_t(i + 1);
  }
  return slots;
}

inline constexpr std::array<uint8_t, 256> kOneByte = OneByteRules();
inline constexpr std::array<uint8_t, kSlots> kHashed = HashedRules();

// Per slot, its keyword packed, so that a probe reads no rule that does not
// match.
inline constexpr std::array<uint64_t, kSlots> kSlotKeys = [] {
  std::array<uint64_t, kSlots> keys{};
  for (size_t slot = 0; slot < kSlots; ++slot)
    if (kHashed[slot] != 0) {
      const std::string_view k = kRules[kHashed[slot] - 1].keyword;
      keys[slot] = Packed(k.data(), k.size());
    }
  return keys;
}();

// The most slots a lookup of a keyword in the table reads.
constexpr size_t LongestProbe() {
  size_t longest = 0;
  for (const StatementRule& r : kRules) {
    if (r.keyword.size() < 2) continue;
    size_t probes = 1;
    for (size_t slot = Hash(Packed(r.keyword.data(), r.keyword.size()), r.keyword.size());
         kRules[kHashed[slot] - 1].keyword != r.keyword; slot = (slot + 1) & (kSlots - 1))
      ++probes;
    longest = probes > longest ? probes : longest;
  }
  return longest;
}
static_assert(LongestProbe() <= 3, "a keyword is found within three slots");

}  // namespace statement_table

// The rule of the keyword [begin, end), or nullptr for an unknown one.
inline const StatementRule* FindStatement(const char* begin, const char* end) {
  using namespace statement_table;
  const size_t n = size_t(end - begin);
  if (n == 1) {
    const uint8_t rule = kOneByte[uint8_t(*begin)];
    return rule != 0 ? &kRules[rule - 1] : nullptr;
  }
  if (n < 2 || n > kLongestKeyword) return nullptr;
  const uint64_t key = Packed(begin, n);
  for (size_t slot = Hash(key, n);; slot = (slot + 1) & (kSlots - 1)) {
    const uint8_t rule = kHashed[slot];
    if (rule == 0) return nullptr;
    if (kSlotKeys[slot] != key) continue;
    const std::string_view keyword = kRules[rule - 1].keyword;
    if (keyword.size() == n && (n <= 8 || std::memcmp(keyword.data() + 8, begin + 8, n - 8) == 0))
      return &kRules[rule - 1];
  }
}

// The kind of the keyword [begin, end).
inline StatementKind KindOf(const char* begin, const char* end) {
  const StatementRule* rule = FindStatement(begin, end);
  return rule != nullptr ? rule->kind : StatementKind::kUnknown;
}

}  // namespace runner
