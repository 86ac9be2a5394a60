// The runner's HTML report (--report FILE): one self-contained page that
// shows each run's mesh before and after in 3D, side by side, with the
// regions in their own colours, the distance of each point to its region's
// plane before flattening, and the per-region table of the text report.
//
// The page is a template built from web/ (the viewer and three.js bundled
// into one HTML file) that lies beside the runner; the runner adds the data:
// one JSON element with the record's document (as --json prints it, each
// run with its "arrays") and, per run, the geometry as base64 typed arrays
// (little-endian), each in an element of its own.
#pragma once

#include <string>
#include <vector>

#include "runner/driver/module_run.h"
#include "runner/output/output_file.h"
#include "runner/report/run_record.h"

namespace runner {

// "<folder of the runner>/report-template.html".
std::string ReportTemplatePath();

// Throws Failure (kExitInput) when the template cannot be read, saying that
// the page template is missing and how it is built.
void CheckReportTemplate(const std::string& templatePath);

// Writes the page for the runs of record to out, made before any work, and
// commits it: the record's document (json_report.h, as --json prints it)
// with each run's geometry arrays. jobs and result are those the record was
// made from. Throws Failure: kExitInput
// for a missing or damaged template, kExitOutput when the page cannot be
// written.
void WriteHtmlReport(OutputFile& out, const std::string& templatePath, const Record& record,
                     const std::vector<Job>& jobs,
                     const ModuleRunResult& result, bool showProgress);

}  // namespace runner
