// Prefetch hints for the region walk. The walk's cost is a chain of misses:
// a polygon's neighbour record is read as soon as the host has named its
// address, and the next polygon to visit is only known from that record. The
// host hands out one record per call, and asking it for records ahead of
// their visit would change which calls the host sees, so the addresses ahead
// are guessed instead: hosts keep the records in one array, so once two
// visits have shown the spacing, the record of any polygon index can be
// predicted. A walk over a regular mesh keeps its direction for many steps
// (up a grid column, along a strip), so the record and the mark of the
// polygon kLead steps further in the current direction are requested early.
//
// Nothing here is ever dereferenced: a prefetch of a wrong or unmapped
// address is dropped by the processor. The guess is checked against every
// record the host actually returns and learnt afresh when it fails, so a host
// with another layout merely gets no useful hints.
#pragma once

#include <stdint.h>

class WalkPrefetcher {
 public:
  WalkPrefetcher(const int32_t* marks, int32_t polygonCount)
      : marks_(marks), polygonCount_(polygonCount) {}

  // Called for every visited polygon with the record address the host gave
  // for it (non-null).
  __attribute__((always_inline)) inline void Visited(int32_t polygon, uintptr_t record) {
    if (haveLast_) {
      // Both indices lie in [0, polygonCount), so their difference fits.
      const int32_t step = polygon - last_;
      if (stride_ != 0 && Predicted(polygon) == record) {
        const int64_t ahead = polygon + static_cast<int64_t>(step) * kLead;
        if (ahead >= 0 && ahead < polygonCount_) {
          __builtin_prefetch(reinterpret_cast<const void*>(Predicted(ahead)));
          __builtin_prefetch(&marks_[ahead]);
        }
      } else {
        Learn(polygon, step, record);
      }
    }
    haveLast_ = true;
    last_ = polygon;
    lastRecord_ = record;
  }

 private:
  static const int64_t kLead = 8;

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

  const int32_t* marks_;
  int64_t polygonCount_;
  bool haveLast_ = false;
  int32_t last_ = 0;
  uintptr_t lastRecord_ = 0;
  intptr_t stride_ = 0;
  uintptr_t base_ = 0;
};
