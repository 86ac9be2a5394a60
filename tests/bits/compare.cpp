// flatten_bits_compare REFERENCE RESULTS LABEL: compares a variant's raw
// result set with the reference variant's, coordinate by coordinate and bit
// for bit; a NaN equals any NaN, since which NaN two NaN operands give is
// the compiler's choice. Names the mesh, point and axis of the first
// difference in each mesh (up to kShown of them) with both bit patterns, and
// ends with one summary line.
//
// Exit status 0 when every coordinate matches, 1 on a difference (a mesh or
// point missing or added among them), 2 when a file cannot be read.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/bits/raw_format.h"
#include "tests/support/float_bits.h"

namespace {

using bits_check::RawResult;

constexpr size_t kShown = 10;

using test_support::SameResultBits;

struct Tally {
  size_t meshes = 0, points = 0, coordinates = 0;  // compared
  size_t differing = 0;                            // coordinates
  size_t unmatched = 0;                            // meshes with any difference
  size_t problems = 0;                             // lines to show
};

void Note(Tally& tally, const std::string& line) {
  if (tally.problems++ < kShown) std::printf("  %s\n", line.c_str());
}

std::string Hex(uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(bits));
  return text;
}

void CompareMesh(const RawResult& ref, const RawResult& seen, Tally& tally) {
  if (ref.bits.size() != seen.bits.size()) {
    Note(tally, ref.name + ": " + std::to_string(seen.bits.size()) + " points, reference has " +
                    std::to_string(ref.bits.size()));
    ++tally.unmatched;
    return;
  }
  ++tally.meshes;
  tally.points += ref.bits.size();
  size_t differing = 0;
  for (size_t i = 0; i < ref.bits.size(); ++i) {
    for (size_t axis = 0; axis < 3; ++axis) {
      ++tally.coordinates;
      const uint32_t want = ref.bits[i][axis], got = seen.bits[i][axis];
      if (SameResultBits(want, got)) continue;
      if (differing++ == 0)
        Note(tally, ref.name + ": point " + std::to_string(i) + " " + "xyz"[axis] + ": " +
                        Hex(got) + ", reference " + Hex(want));
    }
  }
  if (differing > 1)
    Note(tally, ref.name + ": " + std::to_string(differing) + " coordinates differ in all");
  tally.differing += differing;
  tally.unmatched += differing > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: flatten_bits_compare REFERENCE RESULTS LABEL\n");
    return 2;
  }
  const std::string label = argv[3];
  std::vector<RawResult> ref, seen;
  try {
    ref = bits_check::ReadResults(argv[1]);
    seen = bits_check::ReadResults(argv[2]);
  } catch (const std::exception& e) {
    std::printf("%s: cannot compare: %s\n", label.c_str(), e.what());
    return 2;
  }
  Tally tally;
  for (size_t m = 0; m < ref.size() || m < seen.size(); ++m) {
    if (m >= seen.size()) {
      Note(tally, ref[m].name + ": missing");
      ++tally.unmatched;
    } else if (m >= ref.size()) {
      Note(tally, seen[m].name + ": not in the reference");
      ++tally.unmatched;
    } else if (ref[m].name != seen[m].name) {
      Note(tally, "mesh " + std::to_string(m) + " is " + seen[m].name + ", reference has " +
                      ref[m].name);
      ++tally.unmatched;
    } else {
      CompareMesh(ref[m], seen[m], tally);
    }
  }
  if (tally.problems > kShown)
    std::printf("  ... and %zu more\n", tally.problems - kShown);
  if (tally.problems == 0) {
    std::printf("%s: same bits: %zu meshes, %zu points\n", label.c_str(), tally.meshes,
                tally.points);
    return 0;
  }
  std::printf("%s: DIFFERENT: %zu of %zu meshes do not match, %zu of %zu coordinates differ\n",
              label.c_str(), tally.unmatched, std::max(ref.size(), seen.size()), tally.differing,
              tally.coordinates);
  return 1;
}
