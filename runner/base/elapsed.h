// Wall-clock times of the runner's stages.
#pragma once

#include <chrono>

namespace runner {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace runner
