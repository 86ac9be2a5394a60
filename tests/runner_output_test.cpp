// Where -o writes: a regular or missing file is replaced through a hidden
// temporary file and a rename; "-" is standard output; a FIFO or a
// character device is written in place and stays what it is; any other kind
// is refused before any work. The temporary file never outlives the run,
// not even an interrupted one. Input "-" is standard input.
#include <signal.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/runner_fixture.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

const char* const kQuads =
    "# two noisy quads\n"
    "v 0 0 0.02\nv 1 0 -0.03\nv 2 0 0.01\nv 0 1 -0.02\nv 1 1 0.04\nv 2 1 -0.01\n"
    "f 1 2 5 4\nf 2 3 6 5\n";

class RunnerOutput : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    WriteFile(Path("in.obj"), kQuads);
    // The mesh as written to a new regular file: what every target gets.
    Outcome o = Run({Path("in.obj"), "-o", Path("expected.obj"), "-q"});
    ASSERT_EQ(o.exitCode, 0) << Said(o);
    expected_ = ReadFile(Path("expected.obj"));
    ASSERT_NE(expected_, kQuads);
    ASSERT_EQ(Lines(expected_).size(), Lines(kQuads).size());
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
  EXPECT_NE(o.err.find("total: 1 region, 2 polygons flattened, 6 points moved"), std::string::npos)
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

class RunnerInterrupt : public RunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(RunnerInterrupt, RemovesTheTemporaryFile) {
  // The runner reads its input from a pipe the test holds open, so it sits
  // in the read with its temporary file already made.
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  pid_t pid = Start({"-", "-o", Path("out.obj"), "-q"}, "", fds[0]);
  close(fds[0]);
  ASSERT_GT(pid, 0);
  const std::string prefix = ".out.obj.";
  bool seen = false;
  for (int i = 0; i < 1000 && !seen; ++i) {
    seen = Listing().find(prefix) != std::string::npos;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen) << "no temporary file appeared: " << Listing();
  kill(pid, GetParam());
  Outcome o = Finish(pid);
  close(fds[1]);
  EXPECT_EQ(o.exitCode, 128 + GetParam()) << Said(o);
  EXPECT_EQ(Listing(), "") << "the temporary file is gone, no output made";
}

INSTANTIATE_TEST_SUITE_P(Signals, RunnerInterrupt, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
}  // namespace runner_test
