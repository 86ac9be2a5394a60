// Whether a coordinate changed: by its bits, so that -0 and 0 differ and a
// NaN equals itself.
#pragma once

#include <cstring>

#include "host/host_types.h"

namespace runner {

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameBits(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace runner
