// Prefetch hints for the region walk, from a guess of where the host keeps
// its neighbour records.
//
// The layout assumed: the host keeps the records of one table in one array,
// one record per polygon in polygon order at a fixed spacing, so that the
// record of polygon i lies at base + i * spacing. AdjacencyPolygonInfo hands
// out one record per call and promises nothing about where; the walk only
// ever learns addresses it was given, and checks the guess against each of
// them.
//
// Why guess: the walk's cost is a chain of misses. A polygon's record is
// read as soon as the host has named its address, and the next polygon to
// visit is only known from that record. Asking the host for records ahead
// of their visit would change which calls the host sees. A walk over a
// regular mesh keeps its direction for many steps (up a grid column, along
// a strip), so once two visits have shown the spacing, the record and the
// mark of the polygon kLead steps further in the current direction are
// worth requesting early: on the 1M-quad grid this takes the walk's share
// of the module's own time from about 2.6 to about 2.1 times the floor
// kernel (bench/).
//
// Only hints come out of here: nothing at a guessed address is ever read,
// and a prefetch of a wrong or unmapped address is dropped by the
// processor. Every visit checks the guess against the record the host
// actually returned; a wrong guess is dropped and learnt afresh from the
// next two visits, so a host with another layout gets no hints, not wrong
// reads.
#pragma once

#include <stdint.h>

// What is worth requesting after a visit: the mark of polygon and its
// record at the guessed address. polygon is -1 when there is no guess.
struct WalkHint {
  int32_t polygon;
  uintptr_t record;
};

class WalkPrefetcher {
 public:
  static const int32_t kLead = 8;

  explicit WalkPrefetcher(int32_t polygonCount) : polygonCount_(polygonCount) {}

  // Called for every visited polygon, in visiting order, with the record
  // address the host gave for it (non-null).
  __attribute__((always_inline)) inline WalkHint Visited(int32_t polygon, uintptr_t record) {
    WalkHint hint = {-1, 0};
    if (haveLast_) {
      // Both indices lie in [0, polygonCount), so their difference fits.
      const int32_t step = polygon - last_;
      if (stride_ != 0 && Predicted(polygon) == record) {
        const int64_t ahead = polygon + static_cast<int64_t>(step) * kLead;
        if (ahead >= 0 && ahead < polygonCount_) {
          hint.polygon = static_cast<int32_t>(ahead);
          hint.record = Predicted(ahead);
        }
      } else {
        Learn(polygon, step, record);
      }
    }
    haveLast_ = true;
    last_ = polygon;
    lastRecord_ = record;
    return hint;
  }

 private:
  // All address arithmetic is unsigned: it wraps instead of overflowing,
  // and the result is only ever a hint.
  uintptr_t Predicted(int64_t polygon) const {
    return base_ + static_cast<uintptr_t>(polygon) * static_cast<uintptr_t>(stride_);
  }

  // Native-width division: the 32-bit variant has no 64-bit division
  // without a helper library. The divisor is made positive first, so no
  // quotient can overflow.
  void Learn(int32_t polygon, int32_t step, uintptr_t record) {
    stride_ = 0;
    if (step == 0) return;
    uintptr_t distance = record - lastRecord_;
    intptr_t divisor = step;
    if (step < 0) {
      divisor = -static_cast<intptr_t>(step);
      distance = 0 - distance;
    }
    const intptr_t signedDistance = static_cast<intptr_t>(distance);
    if (signedDistance % divisor != 0) return;
    stride_ = signedDistance / divisor;
    base_ = record - static_cast<uintptr_t>(polygon) * static_cast<uintptr_t>(stride_);
  }

  int64_t polygonCount_;
  bool haveLast_ = false;
  int32_t last_ = 0;
  uintptr_t lastRecord_ = 0;
  intptr_t stride_ = 0;
  uintptr_t base_ = 0;
};
