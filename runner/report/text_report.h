// The runner's report, a view of the run's record: per run its regions
// (faces, points moved, flatness before and after), totals and times; as
// text or as one JSON object.
#pragma once

#include <cstdio>
#include <string>

#include "runner/report/run_record.h"

namespace runner {

// Text for people on out (stdout, or stderr when the mesh goes to stdout);
// regions beyond a screenful are summarised.
void PrintText(const Record& record, FILE* out);
// The record's JSON document (json_report.h) on stdout, indented, written
// as the record is walked.
void PrintJson(const Record& record);
// A failed run as one JSON object on stdout: the exit code, its meaning and
// the message.
void PrintJsonError(int exitCode, const std::string& message);

}  // namespace runner
