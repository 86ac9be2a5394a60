// The notes and warnings on a run, worded once: the text report prints
// them around its region table, and the JSON document carries them (a
// run's "notes") for the page to show.
#pragma once

#include <string>
#include <vector>

#include "runner/run_record.h"

namespace runner {

struct RunNotes {
  std::vector<std::string> file;     // what the file holds beyond the faces flattened
  std::vector<std::string> regions;  // on its regions and their faces
  // --check: whether everything is within the tolerance, or what is beyond
  // it, with the first faces and regions beyond and where each is.
  std::vector<std::string> check;
};

RunNotes NotesOn(const RunRecord& run);

}  // namespace runner
