// Runs a shell command line in a test's folder, for cases that need a
// shell's redirections, limits or another user; "$R" is flatten-run. Its
// stdout and stderr are collected unless the line sends them elsewhere.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/runner_fixture.h"

namespace test_support {

inline Outcome RunShell(const std::string& dir, const std::string& line) {
  const std::string command = "cd '" + dir + "' && R='" FLATTEN_RUNNER_PATH "' && { " + line +
                              "\n} >.stdout 2>.stderr";
  const int status = std::system(command.c_str());
  Outcome o;
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(dir + "/.stdout");
  o.err = ReadFile(dir + "/.stderr");
  unlink((dir + "/.stdout").c_str());
  unlink((dir + "/.stderr").c_str());
  return o;
}

}  // namespace test_support
