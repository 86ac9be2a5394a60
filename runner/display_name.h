// Names (of files, the module, runs) as the reports write them: the text
// report, the JSON report and the page all show the same string. A name is
// bytes to the system; the reports are UTF-8, so every byte that is not part
// of a well-formed UTF-8 sequence becomes U+FFFD, one for each such byte.
#pragma once

#include <string>

namespace runner {

std::string DisplayName(const std::string& name);

}  // namespace runner
