// Removes the run's temporary files (the mesh's and the page's) when a
// signal ends the process: SIGINT, SIGTERM, SIGHUP, SIGQUIT, the faults
// (SIGBUS from a file that shrank under a mapping, SIGSEGV, SIGFPE, SIGILL),
// SIGABRT from std::terminate, and the other signals whose default action
// ends the process. The signal then takes its course as before: the handler
// that was there (a sanitizer's, or the default) gets it.
//
// SIGPIPE and SIGXFSZ are ignored instead (IgnoreWriteSignals), so that a
// closed pipe or a file-size limit makes the write fail with EPIPE or EFBIG,
// which the runner reports as an output error.
#pragma once

#include <string>

namespace runner {

// From now until ForgetTemporary(slot), a fatal signal removes path first.
// Returns the slot, or -1 when no slot is free or the path is too long to
// keep (then the file is left to chance).
int RemoveOnFatalSignal(const std::string& path);
void ForgetTemporary(int slot);

void IgnoreWriteSignals();

}  // namespace runner
