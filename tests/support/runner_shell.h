// Runs a shell command line in a test's folder, for cases that need a
// shell's redirections, limits or another user; "$R" is flatten-run. Its
// stdout and stderr are collected unless the line sends them elsewhere.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/runner_fixture.h"

namespace test_support {

// runner: the flatten-run that "$R" names (by default the build's own).
inline Outcome RunShell(const std::string& dir, const std::string& line,
                        const std::string& runner = FLATTEN_RUNNER_PATH) {
  const std::string command = "cd '" + dir + "' && R='" + runner + "' && { " + line +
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

// A copy of what a run needs (the runner, the module with its res/ folder,
// the page template when built) in a folder of its own that every user may
// enter, for runs as another user: the build folder may lie where that user
// cannot reach it (a checkout in a folder of mode 0700). Removed with the
// object.
class RunnerCopy {
 public:
  RunnerCopy() {
    std::string pattern = ::testing::TempDir() + "flatten-run-copy-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::string runner = FLATTEN_RUNNER_PATH;
    const std::string built = runner.substr(0, runner.rfind('/') + 1);
    const std::string copy = "chmod 0755 '" + folder_ + "' && cp -R '" + runner + "' '" + built +
                             "flatten.so' '" + built + "res' '" + folder_ + "/' && { ! [ -e '" +
                             built + "report-template.html' ] || cp '" + built +
                             "report-template.html' '" + folder_ + "/'; } && chmod -R a+rX '" +
                             folder_ + "'";
    if (std::system(copy.c_str()) == 0) runner_ = folder_ + "/flatten-run";
  }
  ~RunnerCopy() {
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  RunnerCopy(const RunnerCopy&) = delete;
  RunnerCopy& operator=(const RunnerCopy&) = delete;

  // The copied runner; empty when the copy could not be made.
  const std::string& Runner() const { return runner_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string runner_;
};

}  // namespace test_support
