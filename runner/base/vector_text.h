// A vector as messages and the text report write it: "(x, y, z)", each
// coordinate with the nine digits that name its float. A NaN is "nan" with
// no sign: "-nan" would suggest a meaning it has not.
#pragma once

#include <string>

#include "host/host_types.h"

namespace runner {

std::string VectorText(const Vector& v);

}  // namespace runner
