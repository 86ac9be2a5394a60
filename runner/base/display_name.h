// Text from a file or a file name (names, keywords, number tokens, paths)
// as the runner shows it: on the terminal, in the JSON report and on the
// page alike. A stranger's file must not drive the terminal that shows its
// report, nor hand a reader of the JSON bytes that are not UTF-8, so the
// one rule is: well-formed UTF-8 stands as it is, except code points that
// act on the terminal or the line (the C0 controls, DEL, the C1 controls,
// the line and paragraph separators and the bidirectional overrides),
// whose bytes are written out as \xHH, as is every byte that is not part
// of a well-formed UTF-8 sequence. A backslash stands as it is, so that
// text already shown is shown unchanged.
#pragma once

#include <cstdio>
#include <string>

namespace runner {

std::string DisplayName(const std::string& name);

// text shown by the same rule, written to out without taking memory: for
// a message printed when memory has run out.
void PrintShown(std::FILE* out, const char* text);

}  // namespace runner
