// The notes and warnings on a run, worded once: the text report prints
// them around its region table, and the JSON document carries them all (a
// run's "notes") for the page to show.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runner/report/run_record.h"

namespace runner {

struct RunNotes {
  std::vector<std::string> file;  // what the file holds beyond the faces flattened
  // On its regions and their faces: the first notes on regions and a line
  // that counts the rest (a mesh of millions of regions may have a note on
  // each), then the first faces in several regions and a line likewise.
  std::vector<std::string> regions;
  // --check: whether everything is within the tolerance, or what is beyond
  // it, with the first faces and regions beyond and where each is.
  std::vector<std::string> check;
};

// The notes as the text report shows them: every list capped.
RunNotes NotesOn(const RunRecord& run);

// Every note, one at a time in the order of RunNotes' lists, with every
// note on a region: the JSON document's, written as they are worded.
void EachNote(const RunRecord& run, const std::function<void(const std::string&)>& use);

}  // namespace runner
