// A float's bit pattern and back, for tests and tools that compare results
// bit for bit. Two NaNs count as the same result whatever their bits: which
// NaN two NaN operands give is the CPU's and the compiler's choice.
#pragma once

#include <bit>
#include <cstdint>

namespace test_support {

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

inline float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

inline bool IsNaNBits(uint32_t bits) {
  return (bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0;
}

// Equal bits, or NaN on both sides.
inline bool SameResultBits(uint32_t a, uint32_t b) {
  return a == b || (IsNaNBits(a) && IsNaNBits(b));
}

}  // namespace test_support
