// The command line of flatten-run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/base/failure.h"
#include "runner/mesh/mesh.h"

namespace runner {

struct Options {
  std::string input;  // empty: the built-in demo mesh
  std::string output;  // empty: nothing written
  std::string report;  // the HTML report page; empty: none
  std::vector<std::string> select;  // empty: all
  bool matrixGiven = false;
  Matrix matrix = IdentityMatrix();
  std::string module;  // empty: flatten.so beside the runner
  bool json = false;
  bool checkUndo = false;
  // --check TOL: the largest distance a face's corners may lie from their
  // plane, and a region's points may move, in world units; 0: no check.
  double checkTolerance = 0;
  bool quiet = false;
};

// A command line that asks for no run: --help or --version, whose text goes
// to stdout (exit code 0), or one that cannot be run, a usage error (exit
// code 2) that main reports as it reports every failure.
struct NoRun {
  ExitCode code = kExitDone;
  std::string text;   // kExitDone: the text for stdout; else the usage error's message
  bool json = false;  // the words hold --json: a usage error is answered in JSON as well
};

// What follows a usage error's message on stderr: the usage line and where
// the options are told.
std::string UsageHint();

// Parses argv into options; returns what the command line asks for instead
// of a run, if anything. Prints nothing.
std::optional<NoRun> ParseOptions(int argc, char** argv, Options* options);

}  // namespace runner
