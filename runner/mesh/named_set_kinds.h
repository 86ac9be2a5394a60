// The kinds of named face set an OBJ file gives, in one table: the
// statement that names the sets, how --select names one, how messages word
// them and how a statement's names are read. The reader, the selection,
// the face locations of --check, the notes and the help all read it; data
// per kind is kept in arrays indexed by the kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

enum class NamedSetKind : uint8_t { kGroup, kObject, kMaterial, kSmoothing };

struct NamedSetKindInfo {
  std::string_view keyword;   // the statement: "g"
  std::string_view prefix;    // of --select: "group:"
  std::string_view argument;  // after the prefix in the help: "NAME"
  const char* one;            // in messages: "group"
  const char* many;           // "groups"; also the key of --json's lists
  // A statement names several sets, one a word (g); else one, the rest of
  // the statement without the blanks around it ("usemtl Material #25").
  bool severalNames;
  // --check names, for a face beyond its tolerance, the sets of this kind
  // it is in.
  bool located;
  // The set a name as written stands for, where two spellings name one set
  // (in the file and in --select alike); nullptr: the name as written.
  std::string (*setName)(std::string) = nullptr;
};

// A smoothing group: 0 and "off" are one group, turning smoothing off,
// named "off"; a number names its group without leading zeros ("s 01" is
// "s 1"). Any other name stands as written, as a material's does.
inline std::string SmoothingGroupName(std::string name) {
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return name;
  name.erase(0, name.find_first_not_of('0'));
  return name.empty() ? "off" : name;
}

inline constexpr NamedSetKindInfo kNamedSetKindInfo[] = {
    {"g", "group:", "NAME", "group", "groups", true, true},
    {"o", "object:", "NAME", "object", "objects", false, true},
    {"usemtl", "material:", "NAME", "material", "materials", false, true},
    // Not among a face's whereabouts in --check: its text and JSON stay as
    // they were before smoothing groups could be selected.
    {"s", "smooth:", "N", "smoothing group", "smoothing groups", false, false, &SmoothingGroupName},
};

constexpr size_t kNamedSetKinds = sizeof(kNamedSetKindInfo) / sizeof(kNamedSetKindInfo[0]);

inline constexpr std::array<NamedSetKind, kNamedSetKinds> kAllNamedSetKinds = [] {
  std::array<NamedSetKind, kNamedSetKinds> kinds{};
  for (size_t i = 0; i < kNamedSetKinds; ++i) kinds[i] = NamedSetKind(i);
  return kinds;
}();

constexpr const NamedSetKindInfo& InfoOf(NamedSetKind kind) {
  return kNamedSetKindInfo[size_t(kind)];
}

// Per kind of named set, one T: indexed by the kind.
template <typename T>
struct PerNamedSetKind {
  std::array<T, kNamedSetKinds> of{};
  T& operator[](NamedSetKind kind) { return of[size_t(kind)]; }
  const T& operator[](NamedSetKind kind) const { return of[size_t(kind)]; }
  bool operator==(const PerNamedSetKind&) const = default;
};

}  // namespace runner
