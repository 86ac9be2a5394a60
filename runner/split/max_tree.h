// A fixed row of values with the largest of any range and the first value
// from a place on that reaches a bound, each in logarithmic time: the face
// split's set of ears and its most convex corner.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace runner {

template <typename T>
class MaxTree {
 public:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();

  // size places, all holding empty (which must be below every value set).
  MaxTree(size_t size, T empty) : empty_(empty) {
    while (leaves_ < size) leaves_ *= 2;
    node_.assign(2 * leaves_, empty);
  }

  void Set(size_t i, T value) {
    i += leaves_;
    node_[i] = value;
    for (i /= 2; i > 0; i /= 2) {
      const T larger = node_[2 * i] < node_[2 * i + 1] ? node_[2 * i + 1] : node_[2 * i];
      if (node_[i] == larger) break;
      node_[i] = larger;
    }
  }

  // The largest value in [from, to), or empty.
  T Max(size_t from, size_t to) const {
    T best = empty_;
    for (from += leaves_, to += leaves_; from < to; from /= 2, to /= 2) {
      if (from & 1) best = best < node_[from] ? node_[from] : best, ++from;
      if (to & 1) --to, best = best < node_[to] ? node_[to] : best;
    }
    return best;
  }

  // The first place at or after from whose value is at least bound, or kNone.
  size_t FirstAtLeast(size_t from, T bound) const {
    size_t i = from + leaves_;
    if (from >= leaves_) return kNone;
    if (!(node_[i] < bound)) return from;
    for (;;) {
      // Up while i is the right half of its parent: its parent covers
      // nothing more to the right.
      while (i & 1) i /= 2;
      if (i == 0) return kNone;
      ++i;  // the subtree just to the right
      if (!(node_[i] < bound)) {
        while (i < leaves_) i = node_[2 * i] < bound ? 2 * i + 1 : 2 * i;
        return i - leaves_;
      }
    }
  }

 private:
  T empty_;
  size_t leaves_ = 1;
  std::vector<T> node_;
};

}  // namespace runner
