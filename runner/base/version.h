/*
 * Holds the runner's version text as one compile-time constant.
 */
#pragma once

namespace runner {
inline constexpr const char* kVersion = "1.0.0";
}
