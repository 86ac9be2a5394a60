// Helpers for the end-to-end tests of flatten-run: the real binary is started
// with posix_spawn in a temporary folder, and its exit code, stdout and
// stderr are collected.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/files.h"

#include "host/host_types.h"

extern char** environ;

namespace test_support {

// Two quads side by side, every point a little off the plane z = 0: one
// region whose six points all move.
inline const char* const kTwoNoisyQuads =
    "# two noisy quads\n"
    "v 0 0 0.02\nv 1 0 -0.03\nv 2 0 0.01\nv 0 1 -0.02\nv 1 1 0.04\nv 2 1 -0.01\n"
    "f 1 2 5 4\nf 2 3 6 5\n";

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A fresh folder per test, removed afterwards.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "flatten-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs flatten-run with args in the test's folder; its standard input is
  // the file stdinPath.
  Outcome Run(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null") const {
    pid_t pid = Start(args, stdinPath);
    return pid > 0 ? Finish(pid) : Outcome{};
  }

  // Starts flatten-run without waiting for it (stdinPath may be a FIFO the
  // test writes later); Finish waits and collects.
  // stdinFd, when given, is the runner's standard input instead (a pipe's
  // read end).
  pid_t Start(const std::vector<std::string>& args, const std::string& stdinPath,
              int stdinFd = -1) const {
    std::string outPath = Path(".stdout"), errPath = Path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
      posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return Spawn(args, &actions);
  }

  // Starts flatten-run with args and the descriptors actions sets up, which
  // it destroys; -1 (a failure of the test) when it cannot start.
  static pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
    std::vector<std::string> all = {FLATTEN_RUNNER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, FLATTEN_RUNNER_PATH, actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << FLATTEN_RUNNER_PATH << ": error " << spawned;
      return -1;
    }
    return pid;
  }

  Outcome Finish(pid_t pid) const {
    Outcome outcome;
    std::string outPath = Path(".stdout"), errPath = Path(".stderr");
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return outcome;
  }

  // The names in the test's folder, sorted, one a line (hidden ones too,
  // less the runner's captured output).
  std::string Listing() const {
    std::string listing;
    FILE* ls = popen(("ls -A '" + dir_ + "' | grep -v -x -e .stdout -e .stderr").c_str(), "r");
    if (ls == nullptr) return "(cannot list)";
    char buffer[256];
    while (fgets(buffer, sizeof buffer, ls) != nullptr) listing += buffer;
    pclose(ls);
    return listing;
  }

  std::string dir_;
};

// The lines of a text, each with its line end.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The three coordinates of a v line, read with correct rounding.
inline bool ReadVertex(const std::string& line, Vector* v) {
  float c[3];
  const char* p = line.data() + 1;
  const char* end = line.data() + line.size();
  for (float& value : c) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  *v = Vector{c[0], c[1], c[2]};
  return true;
}

inline std::vector<Vector> VerticesOf(const std::string& text) {
  std::vector<Vector> points;
  for (const std::string& line : Lines(text)) {
    Vector v;
    if (line.compare(0, 2, "v ") == 0 && ReadVertex(line, &v)) points.push_back(v);
  }
  return points;
}

// For failure messages: what the runner said.
inline std::string Said(const Outcome& o) {
  return "exit " + std::to_string(o.exitCode) + "\nstdout:\n" + o.out + "\nstderr:\n" + o.err;
}

}  // namespace test_support
