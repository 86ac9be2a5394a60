// The walk's prefetcher guesses record addresses from whatever the host
// returned. Its arithmetic must stay defined for any addresses and indices:
// under the sanitizer presets an overflow or a bad division here stops the
// suite. Nothing it computes is ever read, so there is no result to compare.
#include <stdint.h>

#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command/walk_prefetch.h"

namespace {

struct Visit {
  int32_t polygon;
  uintptr_t record;
};

const int32_t kCount = 4096;
const int32_t kLast = kCount - 1;
const uintptr_t kTop = std::numeric_limits<uintptr_t>::max() & ~uintptr_t(3);

TEST(WalkPrefetch, AnyRecordAddressesAndIndicesStayHints) {
  const std::vector<std::pair<const char*, std::vector<Visit>>> cases = {
      {"regular array, ascending", {{0, 0x1000}, {1, 0x1018}, {2, 0x1030}, {3, 0x1048}}},
      {"regular array, descending", {{9, 0x10d8}, {8, 0x10c0}, {7, 0x10a8}, {6, 0x1090}}},
      {"column steps", {{0, 0x1000}, {1000, 0x1000 + 24000}, {2000, 0x1000 + 48000}}},
      {"records scattered", {{0, 0x9000}, {1, 0x1000}, {2, 0x7004}, {3, 0x4008}, {4, 0x10}}},
      {"spacing not a multiple of the step", {{0, 0x1000}, {3, 0x1010}, {6, 0x1020}}},
      {"same polygon twice", {{5, 0x1000}, {5, 0x1000}, {5, 0x2000}}},
      {"addresses at both ends",
       {{0, 4}, {kLast, kTop}, {0, 4}, {kLast, kTop}, {1, 8}, {kLast - 1, kTop - 4}, {0, 4}}},
      {"addresses wrapping past zero", {{2, 8}, {1, kTop}, {0, kTop - 8}, {1, kTop}}},
      {"a guess reaching past the last polygon",
       {{kLast - 2, 0x100000}, {kLast - 1, 0x100018}, {kLast, 0x100030}}},
      {"a guess reaching below the first polygon", {{2, 0x1030}, {1, 0x1018}, {0, 0x1000}}},
  };
  // Visited polygons always lie inside the marks, as in the walk.
  std::vector<int32_t> marks(kCount, 0);
  for (const auto& [name, visits] : cases) {
    SCOPED_TRACE(name);
    WalkPrefetcher prefetcher(marks.data(), kCount);
    for (const Visit& visit : visits) prefetcher.Visited(visit.polygon, visit.record);
  }
}

}  // namespace
