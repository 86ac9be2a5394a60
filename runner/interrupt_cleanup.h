// Removes the output's temporary file when the run is interrupted (SIGINT,
// SIGTERM, SIGHUP), then ends the process by the same signal, as if no
// handler had been installed.
#pragma once

#include <string>

namespace runner {

// From now until Disarm, an interrupting signal removes path first.
void RemoveOnInterrupt(const std::string& path);
void DisarmInterruptCleanup();

}  // namespace runner
