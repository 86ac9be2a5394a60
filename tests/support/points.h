// Points compared bit for bit, and shown in failure messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_types.h"

namespace test_support {

inline bool SameBits(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline std::string Show(const Vector& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
  return text;
}

// The first point whose bits differ, as a message; empty when none.
inline std::string FirstDifference(const std::vector<Vector>& expected,
                                   const std::vector<Vector>& seen) {
  if (expected.size() != seen.size())
    return "expected " + std::to_string(expected.size()) + " points, seen " +
           std::to_string(seen.size());
  for (size_t i = 0; i < expected.size(); ++i)
    if (!SameBits(expected[i], seen[i]))
      return "point " + std::to_string(i) + ": expected " + Show(expected[i]) + ", seen " +
             Show(seen[i]);
  return "";
}

// A hash of the points' bits (FNV-1a), for results pinned to the bit.
inline uint64_t Fnv1a(const std::vector<Vector>& points) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(points.data());
  for (size_t i = 0; i < points.size() * sizeof(Vector); ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace test_support
