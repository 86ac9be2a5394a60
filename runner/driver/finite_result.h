// The command's result is written only when every point of it is a finite
// number: a point the module made infinite or not a number (a matrix or
// coordinates beyond the range of its float arithmetic) would otherwise be
// written as text no reader accepts, this runner included.
#pragma once

#include <vector>

#include "runner/driver/module_run.h"

namespace runner {

// Throws Failure (kExitModuleFailed) naming the job, the region and the
// first such point when any job's result holds a point that is not finite.
void CheckFiniteResult(const std::vector<Job>& jobs, const ModuleRunResult& result);

}  // namespace runner
