// The walk's prefetcher guesses record addresses from whatever the host
// returned. On the layout it assumes (one record array at a fixed spacing)
// it names the polygon kLead steps ahead and that polygon's record; on any
// other it names nothing. Its arithmetic must stay defined for any addresses
// and indices: under the sanitizer presets an overflow or a bad division
// here stops the suite.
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
  for (const auto& [name, visits] : cases) {
    SCOPED_TRACE(name);
    WalkPrefetcher prefetcher(kCount);
    for (const Visit& visit : visits) {
      const WalkHint hint = prefetcher.Visited(visit.polygon, visit.record);
      // A hint only ever names a polygon of the table, whose mark exists.
      EXPECT_GE(hint.polygon, -1);
      EXPECT_LT(hint.polygon, kCount);
    }
  }
}

// Records 24 bytes apart from 0x10000: a walk up a grid column of 100
// polygons per row.
TEST(WalkPrefetch, OnARegularLayoutItNamesTheRecordAhead) {
  const uintptr_t base = 0x10000;
  const uintptr_t spacing = 24;
  const int32_t row = 100;
  WalkPrefetcher prefetcher(kCount);
  const int32_t column[] = {5, 105, 205, 305};
  std::vector<WalkHint> hints;
  for (int32_t polygon : column) hints.push_back(prefetcher.Visited(polygon, base + polygon * spacing));
  // The first visit has nothing to learn from, the second learns the
  // spacing; from the third on the guess is confirmed and the hint names
  // the polygon kLead rows further up.
  EXPECT_EQ(-1, hints[0].polygon);
  EXPECT_EQ(-1, hints[1].polygon);
  for (size_t k = 2; k < hints.size(); ++k) {
    const int32_t ahead = column[k] + WalkPrefetcher::kLead * row;
    EXPECT_EQ(ahead, hints[k].polygon) << "visit " << k;
    EXPECT_EQ(base + ahead * spacing, hints[k].record) << "visit " << k;
  }
  // A turn backwards along a row: the spacing still holds, so the hint
  // follows the new direction at once.
  const WalkHint back = prefetcher.Visited(304, base + 304 * spacing);
  EXPECT_EQ(304 - WalkPrefetcher::kLead, back.polygon);
  EXPECT_EQ(base + (304 - WalkPrefetcher::kLead) * spacing, back.record);
  // Nothing beyond either end of the table.
  const WalkHint nearStart = prefetcher.Visited(2, base + 2 * spacing);
  EXPECT_EQ(-1, nearStart.polygon) << "2 - kLead lies before the first polygon";
}

TEST(WalkPrefetch, OnAnIrregularLayoutItStopsGuessing) {
  const uintptr_t base = 0x10000;
  const uintptr_t spacing = 24;
  WalkPrefetcher prefetcher(kCount);
  for (int32_t polygon = 0; polygon < 4; ++polygon) prefetcher.Visited(polygon, base + polygon * spacing);
  // The host hands out a record elsewhere: the guess is dropped at once ...
  EXPECT_EQ(-1, prefetcher.Visited(4, 0x900000).polygon);
  // ... and records that follow no spacing never give a hint again.
  const uintptr_t scattered[] = {0x1000, 0x7004, 0x4008, 0x2010, 0x9000, 0x3000, 0x8004};
  int32_t polygon = 5;
  for (uintptr_t record : scattered) {
    EXPECT_EQ(-1, prefetcher.Visited(polygon, record).polygon) << "polygon " << polygon;
    ++polygon;
  }
}

}  // namespace
