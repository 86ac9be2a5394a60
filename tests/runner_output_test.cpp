// Where -o writes: a regular or missing file is replaced through a hidden
// temporary file and a rename; "-" is standard output; a FIFO or a
// character device is written in place and stays what it is; any other kind
// is refused before any work. The temporary files never outlive the run,
// not even an interrupted one, nor one killed with SIGKILL where the file
// system makes unnamed files. Input "-" is standard input.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/runner_fixture.h"
#include "tests/support/runner_shell.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

class RunnerOutput : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    WriteFile(Path("in.obj"), kTwoNoisyQuads);
    // The mesh as written to a new regular file: what every target gets.
    Outcome o = Run({Path("in.obj"), "-o", Path("expected.obj"), "-q"});
    ASSERT_EQ(o.exitCode, 0) << Said(o);
    expected_ = ReadFile(Path("expected.obj"));
    ASSERT_NE(expected_, kTwoNoisyQuads);
    ASSERT_EQ(Lines(expected_).size(), Lines(kTwoNoisyQuads).size());
    unlink(Path("expected.obj").c_str());
  }

  mode_t KindOf(const std::string& path) const {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
  }

  std::string expected_;
};

TEST_F(RunnerOutput, DashWritesTheMeshToStdoutAndTheReportToStderr) {
  Outcome o = Run({Path("in.obj"), "-o", "-"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(o.out, expected_);
  EXPECT_NE(o.err.find("total: 1 region, 2 faces flattened, 6 points moved"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("wrote the mesh to stdout"), std::string::npos) << o.err;
  o = Run({Path("in.obj"), "-o", "-", "-q"});
  EXPECT_EQ(o.out, expected_);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Listing(), "in.obj\n") << "no file named '-'";
}

TEST_F(RunnerOutput, DashAsInputReadsStdin) {
  Outcome o = Run({"-", "-o", Path("out.obj"), "--json"}, Path("in.obj"));
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(ReadFile(Path("out.obj")), expected_);
  EXPECT_NE(o.out.find("\"input\": \"stdin\""), std::string::npos) << o.out;
  // Messages name it too.
  WriteFile(Path("bad.obj"), "v 0 0 0\nv 1 x 0\n");
  o = Run({"-"}, Path("bad.obj"));
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("error: stdin:2: vertex coordinate 'x'"), std::string::npos) << o.err;
}

TEST_F(RunnerOutput, MissingFileIsCreated) {
  Outcome o = Run({Path("in.obj"), "-o", Path("new.obj"), "-q"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(KindOf(Path("new.obj")), S_IFREG);
  EXPECT_EQ(ReadFile(Path("new.obj")), expected_);
  EXPECT_EQ(Listing(), "in.obj\nnew.obj\n");
}

TEST_F(RunnerOutput, FifoIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    int fd = open(Path("pipe").c_str(), O_RDONLY);  // waits for the runner
    if (fd < 0) return;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
    close(fd);
  });
  Outcome o = Run({Path("in.obj"), "-o", Path("pipe"), "-q"});
  // Should the runner never have opened the FIFO, release the reader.
  int unblock = open(Path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(received, expected_);
  EXPECT_EQ(KindOf(Path("pipe")), S_IFIFO) << "the FIFO stays a FIFO";
  EXPECT_EQ(Listing(), "in.obj\npipe\n");
}

TEST_F(RunnerOutput, CharacterDeviceIsWrittenInPlace) {
  // A null device of our own (major 1, minor 3), never the system's.
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
  int probe = open(Path("null").c_str(), O_WRONLY);
  if (probe < 0)
    GTEST_SKIP() << "devices cannot be opened in " << dir_ << ": " << std::strerror(errno);
  close(probe);
  Outcome o = Run({Path("in.obj"), "-o", Path("null")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find("wrote " + Path("null")), std::string::npos) << o.out;
  EXPECT_EQ(KindOf(Path("null")), S_IFCHR) << "the device stays a device";
  EXPECT_EQ(Listing(), "in.obj\nnull\n");
}

TEST_F(RunnerOutput, OtherKindsAreRefusedBeforeAnyWork) {
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  for (auto [name, what] : {std::pair{"sock", "a socket"}, std::pair{"folder", "a folder"}}) {
    // The input does not exist: the output is checked first.
    Outcome o = Run({Path("missing.obj"), "-o", Path(name), "--json"});
    EXPECT_EQ(o.exitCode, 4) << Said(o);
    EXPECT_NE(o.err.find("cannot write '" + Path(name) + "': it is " + what), std::string::npos)
        << o.err;
    EXPECT_NE(o.out.find("\"meaning\": \"the output could not be written\""), std::string::npos)
        << o.out;
  }
  close(sock);
  EXPECT_EQ(KindOf(Path("sock")), S_IFSOCK);
  EXPECT_EQ(Listing(), "folder\nin.obj\nsock\n");
}

#if defined(__SANITIZE_ADDRESS__)
#define FLATTEN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLATTEN_UNDER_SANITIZER 1
#endif
#endif

const std::string kRunner = FLATTEN_RUNNER_PATH;
const std::string kTemplate = kRunner.substr(0, kRunner.rfind('/') + 1) + "report-template.html";

// How many of pid's open descriptors lead into folder: the runner's
// temporary files, named (".out.obj.XXXXXX") or unnamed ("#123 (deleted)"),
// less the test's capture of its output.
int OpenFilesIn(pid_t pid, const std::string& folder) {
  int count = 0;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* listing = opendir(fds.c_str());
  if (listing == nullptr) return 0;
  while (const dirent* entry = readdir(listing)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string to(target, size_t(n));
    if (to.starts_with(folder + "/") && to != folder + "/.stdout" && to != folder + "/.stderr")
      ++count;
  }
  closedir(listing);
  return count;
}

// Whether the file system of folder makes unnamed files (O_TMPFILE).
bool MakesUnnamedFiles(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

struct InterruptCase {
  int signal;
  bool inBuildFolder;  // else in the test's folder (TMPDIR)
  // The runner made to do without unnamed files (O_TMPFILE), as on a file
  // system that has none: its temporary files then have names throughout.
  bool namedTemporaries = false;
};

// The runner reads its input from a pipe the test holds open, so it sits
// in the read with its temporary files already made: the mesh's and, where
// the page can be made, the page's. Then it gets a signal.
class RunnerInterrupt : public RunnerTest, public ::testing::WithParamInterface<InterruptCase> {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    if (!GetParam().inBuildFolder) {
      target_ = dir_;
      return;
    }
    std::string pattern = std::string(FLATTEN_BINARY_DIR) + "/interrupt-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      GTEST_SKIP() << "cannot make a folder in the build folder " << FLATTEN_BINARY_DIR << ": "
                   << std::strerror(errno);
    target_ = pattern;
  }
  void TearDown() override {
    if (!target_.empty() && target_ != dir_) {
      EXPECT_EQ(std::system(("rm -rf '" + target_ + "'").c_str()), 0);
    }
    RunnerTest::TearDown();
  }

  // What is left in the target folder after the signal.
  std::string Interrupt() {
    // A signal whose default action dumps core must not leave a core file.
    struct rlimit noCore {0, 0}, previous {};
    getrlimit(RLIMIT_CORE, &previous);
    setrlimit(RLIMIT_CORE, &noCore);
    const bool page = Exists(kTemplate);
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> args = {"-", "-o", target_ + "/out.obj", "-q"};
    if (page) args.insert(args.end(), {"--report", target_ + "/page.html"});
#ifdef FLATTEN_NO_UNNAMED_FILES
    if (GetParam().namedTemporaries) setenv("LD_PRELOAD", FLATTEN_NO_UNNAMED_FILES, 1);
#endif
    pid_t pid = Start(args, "", fds[0]);
    unsetenv("LD_PRELOAD");
    setrlimit(RLIMIT_CORE, &previous);
    close(fds[0]);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return "(not started)";
    const int files = page ? 2 : 1;
    bool seen = false;
    for (int i = 0; i < 1000 && !seen; ++i) {
      seen = OpenFilesIn(pid, target_) == files;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen) << "the runner did not make its temporary files in " << target_;
    kill(pid, GetParam().signal);
    outcome_ = Finish(pid);
    close(fds[1]);
    FILE* ls = popen(("ls -A '" + target_ + "' | grep -v -x -e .stdout -e .stderr").c_str(), "r");
    std::string left;
    char buffer[256];
    while (ls != nullptr && fgets(buffer, sizeof buffer, ls) != nullptr) left += buffer;
    if (ls != nullptr) pclose(ls);
    return left;
  }

  std::string target_;
  Outcome outcome_;
};

TEST_P(RunnerInterrupt, LeavesNothingBehind) {
  const int signal = GetParam().signal;
#ifndef FLATTEN_NO_UNNAMED_FILES
  if (GetParam().namedTemporaries)
    GTEST_SKIP() << "this build cannot take unnamed files away from the runner: a sanitizer "
                    "intercepts open ahead of a preloaded library";
#endif
  if (signal == SIGKILL && !MakesUnnamedFiles(target_))
    GTEST_SKIP() << "the file system of " << target_
                 << " makes no unnamed files (O_TMPFILE), so SIGKILL leaves the runner's named "
                    "temporary files there, as the README says";
  const std::string left = Interrupt();
  const Outcome& o = outcome_;
#ifdef FLATTEN_UNDER_SANITIZER
  // The sanitizer's own handler takes the faults on and ends the run its way.
  if (signal == SIGBUS || signal == SIGSEGV) {
    EXPECT_NE(o.exitCode, 0) << Said(o);
  } else
#endif
  {
    EXPECT_EQ(o.exitCode, 128 + signal) << Said(o);
  }
  EXPECT_EQ(left, "") << "the temporary files are gone, no output made";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RunnerInterrupt,
    ::testing::Values(InterruptCase{SIGINT, false}, InterruptCase{SIGTERM, false},
                      InterruptCase{SIGHUP, false}, InterruptCase{SIGQUIT, false},
                      InterruptCase{SIGUSR1, false}, InterruptCase{SIGBUS, false},
                      InterruptCase{SIGSEGV, false}, InterruptCase{SIGABRT, false},
                      // Nothing can clean up after SIGKILL: only unnamed files leave nothing.
                      InterruptCase{SIGKILL, false}, InterruptCase{SIGKILL, true},
                      InterruptCase{SIGTERM, true},
                      // Every signal that would end the run removes named
                      // temporary files, the less common ones too.
                      InterruptCase{SIGTERM, false, true}, InterruptCase{SIGPWR, false, true},
                      InterruptCase{SIGSTKFLT, false, true}, InterruptCase{SIGIO, false, true}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
      return std::string(sigabbrev_np(info.param.signal)) +
             (info.param.inBuildFolder ? "_InTheBuildFolder" : "") +
             (info.param.namedTemporaries ? "_WithNamedTemporaries" : "");
    });

// A mesh big enough to fill more than a pipe's buffer or a few blocks.
std::string Grid(int n) {
  std::string obj;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + ((x + y) % 2 ? "0.01\n" : "0\n");
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
             std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
    }
  return obj;
}

TEST_F(RunnerOutput, WritesThatFailEndWithCode4AndSayWhetherTheMeshWasWritten) {
  WriteFile(Path("grid.obj"), Grid(60));
  struct Case {
    const char* line;
    const char* said;    // on stderr; empty: stderr itself cannot be written
    bool meshWritten;    // out.obj holds the mesh afterwards
  } cases[] = {
      {"\"$R\" in.obj --json > /dev/full",
       "cannot write the JSON report to standard output: No space left on device; no mesh was to "
       "be written (no -o)", false},
      {"\"$R\" in.obj -o out.obj > /dev/full",
       "cannot write the text report to standard output: No space left on device; the mesh was "
       "written to 'out.obj' all the same", true},
      {"\"$R\" in.obj -o out.obj >&-",
       "cannot write the text report to standard output: standard output is closed; the mesh was "
       "written to 'out.obj' all the same", true},
      {"\"$R\" in.obj -o out.obj --json >&-", "cannot write the JSON report to standard output: "
       "standard output is closed; the mesh was written to 'out.obj' all the same", true},
      {"\"$R\" in.obj -o - 2> /dev/full", "", false},  // the report on stderr
      {"\"$R\" in.obj -o /dev/full", "cannot write '/dev/full': No space left on device", false},
      // The help and the version are the whole output of their runs.
      {"\"$R\" --help > /dev/full", "cannot write to standard output: No space left on device",
       false},
      {"\"$R\" --version >&-", "cannot write to standard output: standard output is closed",
       false},
      // SIGXFSZ is ignored: the write fails with EFBIG instead of killing the run.
      {"ulimit -f 4; \"$R\" grid.obj -o out.obj -q", "cannot write 'out.obj': File too large",
       false},
  };
  for (const Case& c : cases) {
#ifdef FLATTEN_UNDER_SANITIZER
    // Seen under user-mode emulation only: a 32-bit runner started from
    // this 32-bit sanitizer build dies of the SIGXFSZ it ignores, while the
    // same runner started from a shell, and the 32-bit release build's
    // tests, get EFBIG. The emulator, not the runner, decides that case.
    if (sizeof(void*) == 4 && std::strstr(c.line, "ulimit -f") != nullptr) continue;
#endif
    Outcome o = RunShell(dir_, c.line);
    EXPECT_EQ(o.exitCode, 4) << c.line << "\n" << Said(o);
    if (*c.said != '\0') {
      EXPECT_NE(o.err.find(c.said), std::string::npos) << c.line << "\n" << o.err;
    }
    if (c.meshWritten) {
      EXPECT_EQ(ReadFile(Path("out.obj")), expected_) << c.line;
    } else {
      EXPECT_FALSE(Exists(Path("out.obj"))) << c.line;
    }
    unlink(Path("out.obj").c_str());
    EXPECT_EQ(Listing(), "grid.obj\nin.obj\n") << c.line << ": no temporary file left";
  }
}

TEST_F(RunnerOutput, AReaderThatGoesAwayIsAWriteError) {
  // SIGPIPE is ignored: a pipe with no reader fails the write with EPIPE.
  // The read end is closed before the runner starts, so the write must fail.
  WriteFile(Path("grid.obj"), Grid(60));
  for (const char* target : {"-", "/dev/stdout"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, Path(".stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = Spawn({Path("grid.obj"), "-o", target, "-q"}, &actions);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = ReadFile(Path(".stderr"));
    unlink(Path(".stderr").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << target << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 4) << target << "\n" << err;
    EXPECT_NE(err.find("cannot write '" + std::string(target) + "': Broken pipe"), std::string::npos)
        << err;
  }
}

// A descriptor the caller hands over non-blocking (O_NONBLOCK on a pipe
// is shared by every descriptor of it) and whose reader falls behind: the
// runner waits for room. The report, the help and a JSON error were lost
// with "Resource temporarily unavailable", the first two with exit code 4
// and 0. The pipe is full before the runner starts, and drained only once
// the runner has had a moment to reach its first write.
TEST_F(RunnerOutput, ANonBlockingStdoutOrStderrIsWaitedFor) {
  struct Case {
    std::vector<std::string> args;
    int slowFd;        // the pipe's descriptor; the other one goes to a file
    int exitCode;
    const char* said;  // in what the pipe carried
  } cases[] = {
      {{Path("in.obj"), "--json"}, 1, 0, "\"faces\": 2"},
      {{Path("in.obj")}, 1, 0, "total: 1 region"},
      {{Path("in.obj"), "-o", "-"}, 2, 0, "total: 1 region"},
      {{"--help"}, 1, 0, "Exit codes:"},
      {{"--json", "--no-such-option"}, 1, 2, "\"exit_code\": 2"},
      {{"--no-such-option"}, 2, 2, "Usage: flatten-run"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    std::string filler(4096, '#');
    size_t filled = 0;
    for (ssize_t put; (put = write(fds[1], filler.data(), filler.size())) > 0;) filled += size_t(put);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], c.slowFd);
    posix_spawn_file_actions_addopen(&actions, 3 - c.slowFd, Path(".other").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = Spawn(c.args, &actions);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(50000);
    }
    std::string carried;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) carried.append(buffer, size_t(n));
    close(fds[0]);
    if (!ended) waitpid(pid, &status, 0);
    const std::string other = ReadFile(Path(".other"));
    unlink(Path(".other").c_str());
    const std::string line = c.args.back() + " on descriptor " + std::to_string(c.slowFd);
    ASSERT_TRUE(WIFEXITED(status)) << line << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << line << "\n" << other << carried.substr(filled);
    ASSERT_GE(carried.size(), filled) << line;
    EXPECT_EQ(carried.substr(0, filled), std::string(filled, '#')) << line;
    EXPECT_NE(carried.find(c.said, filled), std::string::npos) << line << "\n" << carried.substr(filled);
  }
}

TEST_F(RunnerOutput, NamesThatAreNotUtf8AreShownAlikeEverywhere) {
  // The same name, its bad byte written out, in the text, the JSON and the
  // page; before, the page aborted the run and left its temporary file.
  const std::string name = "bad\xff.obj", shown = "bad\\xFF.obj";
  const std::string shownInJson = "bad\\\\xFF.obj";
  WriteFile(Path(name), kTwoNoisyQuads);
  std::vector<std::string> args = {Path(name)};
  const bool page = Exists(kTemplate);
  if (page) args.insert(args.end(), {"--report", Path("page.html")});
  Outcome text = Run(args);
  ASSERT_EQ(text.exitCode, 0) << Said(text);
  EXPECT_NE(text.out.find(Path(shown) + ": 2 faces"), std::string::npos) << text.out;
  args.push_back("--json");
  Outcome json = Run(args);
  ASSERT_EQ(json.exitCode, 0) << Said(json);
  EXPECT_NE(json.out.find("\"input\": \"" + Path(shownInJson) + "\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"name\": \"" + Path(shownInJson) + "\""), std::string::npos) << json.out;
  if (page) {
    const std::string html = ReadFile(Path("page.html"));
    EXPECT_NE(html.find("\"input\":\"" + Path(shownInJson) + "\""), std::string::npos);
    EXPECT_NE(html.find("\"name\":\"" + Path(shownInJson) + "\""), std::string::npos);
  }
  const std::string listing = Listing();
  EXPECT_EQ(("\n" + listing).find("\n."), std::string::npos) << listing;
}

TEST_F(RunnerOutput, UnderAnyMemoryLimitTheRunEndsWithAStatedCodeAndNoTemporaryFile) {
#ifdef FLATTEN_UNDER_SANITIZER
  GTEST_SKIP() << "a sanitizer reserves more address space than any of these limits";
#endif
  if (sizeof(void*) == 4)
    GTEST_SKIP() << "a 32-bit runner may run under user-mode emulation, whose own address space "
                    "the limit would measure";
#if defined(__aarch64__)
  // With qemu-aarch64 registered, every ARM program here runs inside the
  // emulator: the limit then bites the emulator's own allocations, and it
  // hangs in its allocator's out-of-memory path instead of failing the
  // runner's request.
  if (std::getenv("QEMU_LD_PREFIX") != nullptr ||
      access("/proc/sys/fs/binfmt_misc/qemu-aarch64", F_OK) == 0)
    GTEST_SKIP() << "the runner runs under user-mode emulation (qemu-aarch64), whose own address "
                    "space the limit would measure; the emulator hangs when the limit bites it";
#endif
  // Out of memory, or a thread that cannot start (std::system_error), at
  // whatever stage the limit bites, with each output: never an abort, never
  // a file left, and a message that says whether the mesh was written.
  // The grid is one region; the soup of separate quads 3,000, each with
  // its entry in the JSON document.
  WriteFile(Path("grid.obj"), Grid(150));
  std::string soup;
  for (int q = 0; q < 3000; ++q) {
    const std::string x = std::to_string(2 * (q % 100)), y = std::to_string(2 * (q / 100));
    soup += "v " + x + " " + y + " 0\nv " + x + ".5 " + y + " 0.1\nv " + x + ".5 " + y + ".5 0\nv " +
            x + " " + y + ".5 0.1\n";
  }
  for (int q = 0; q < 3000; ++q)
    soup += "f " + std::to_string(4 * q + 1) + " " + std::to_string(4 * q + 2) + " " +
            std::to_string(4 * q + 3) + " " + std::to_string(4 * q + 4) + "\n";
  WriteFile(Path("soup.obj"), soup);
  std::vector<std::string> outputs = {"grid.obj -o out.obj -q", "soup.obj -o out.obj --json",
                                      "soup.obj --check 1e-9 --json"};
  if (Exists(kTemplate)) outputs.push_back("soup.obj -o out.obj -q --report page.html");
  int failed = 0;
  for (const std::string& output : outputs) {
    // Fine steps where the limit bites at one stage or another (a step of
    // 2000 KiB once missed an undo snapshot short of memory), coarse above;
    // the grid alone at the finest, the other outputs less fine.
    const int fine = output.rfind("grid", 0) == 0 ? 250 : 750;
    for (int limit = 4000; limit <= 60000; limit += limit < 32000 ? fine : 2000) {
      const std::string what = output + ", under " + std::to_string(limit) + " KiB\n";
      Outcome o = RunShell(dir_, "ulimit -v " + std::to_string(limit) + "; \"$R\" " + output);
      if (o.exitCode == 127) continue;  // too little to start a program at all
      EXPECT_TRUE(o.exitCode == 0 || o.exitCode == 1 || o.exitCode == 2 || o.exitCode == 4 ||
                  (o.exitCode == 3 && output.find("--check") != std::string::npos))
          << what << Said(o);
      if (o.exitCode != 0 && o.exitCode != 3) {
        ++failed;
        EXPECT_NE(o.err.find("flatten-run: error: "), std::string::npos) << what << o.err;
        const bool saysMesh = o.err.find("the mesh was not written") != std::string::npos ||
                              o.err.find("the mesh was written to") != std::string::npos ||
                              o.err.find("no mesh was to be written") != std::string::npos;
        if (o.err.find("out of memory") != std::string::npos) {
          EXPECT_TRUE(saysMesh) << what << o.err;
        }
      }
      const std::string listing = Listing();
      EXPECT_EQ(("\n" + listing).find("\n."), std::string::npos) << what << listing;
      unlink(Path("out.obj").c_str());
      unlink(Path("page.html").c_str());
    }
  }
  EXPECT_GT(failed, 0) << "no limit was tight enough to fail the run";
}

}  // namespace
}  // namespace runner_test
