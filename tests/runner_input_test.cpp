// What the runner accepts as OBJ text and what it refuses: a UTF-8
// byte-order mark is skipped (and kept in the output), comments may follow
// face corners, l and p elements are counted; text in UTF-16 or UTF-32,
// binary data and other mesh formats are "not a Wavefront OBJ text file",
// told by their content whatever their name. A large file is parsed in two
// parts; the result is the same as in one.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"
#include "tests/support/runner_shell.h"

namespace runner_test {

// The runner fixture and its helpers.
using namespace test_support;
namespace {

const char* const kQuads =
    "v 0 0 0.02\nv 1 0 -0.03\nv 2 0 0.01\nv 0 1 -0.02\nv 1 1 0.04\nv 2 1 -0.01\n"
    "f 1 2 5 4\nf 2 3 6 5\n";

std::string Utf16(const std::string& ascii, bool littleEndian) {
  std::string out;
  for (char c : ascii) {
    out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

TEST_F(RunnerTest, ByteOrderMarkIsSkippedAndKept) {
  WriteFile(Path("plain.obj"), kQuads);
  // With an unused vertex first, a dropped vertex would go unnoticed.
  const std::string bom = "\xEF\xBB\xBF";
  WriteFile(Path("plain.obj"), std::string("v 5 5 5\n") + kQuads);
  WriteFile(Path("bom.obj"), bom + "v 5 5 5\n" + kQuads);
  Outcome plain = Run({Path("plain.obj"), "-o", Path("plain-flat.obj"), "-q"});
  Outcome marked = Run({Path("bom.obj"), "-o", Path("bom-flat.obj"), "--json"});
  ASSERT_EQ(plain.exitCode, 0) << Said(plain);
  ASSERT_EQ(marked.exitCode, 0) << Said(marked);
  EXPECT_EQ(nlohmann::json::parse(marked.out)["runs"][0]["points"], 7);
  EXPECT_EQ(ReadFile(Path("bom-flat.obj")), bom + ReadFile(Path("plain-flat.obj")));
}

TEST_F(RunnerTest, CommentsMayFollowFaceCorners) {
  const std::string text =
      "v 0 0 0.02 # corner\nv 1 0 -0.03\nv 1 1 0.01\nv 0 1 -0.02\nf 1 2 3 4 # the quad\n";
  WriteFile(Path("in.obj"), text);
  Outcome o = Run({Path("in.obj"), "-o", Path("out.obj"), "-q"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  std::vector<std::string> after = Lines(ReadFile(Path("out.obj")));
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[4], "f 1 2 3 4 # the quad\n");
  EXPECT_EQ(after[0].substr(after[0].size() - 10), " # corner\n");
}

TEST_F(RunnerTest, LineAndPointElementsAreCountedAndLeftAlone) {
  const std::string text = std::string(kQuads) + "l 1 2 3\np 4\np 5 6\n";
  WriteFile(Path("in.obj"), text);
  Outcome o = Run({Path("in.obj")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find("  not flattened: 1 line element (l), 2 point elements (p) (only faces are)\n"),
            std::string::npos)
      << o.out;
  o = Run({Path("in.obj"), "--json"});
  nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["line_elements"], 1);
  EXPECT_EQ(run["point_elements"], 2);
}

struct Foreign {
  const char* what;
  std::string bytes;
  std::string why;  // inside "not a Wavefront OBJ text file (...)"
};

void PrintTo(const Foreign& f, std::ostream* os) { *os << f.what; }

class RunnerForeignFile : public RunnerTest, public ::testing::WithParamInterface<Foreign> {};

TEST_P(RunnerForeignFile, IsNotTakenForObj) {
  const Foreign& c = GetParam();
  WriteFile(Path("model.obj"), c.bytes);  // the name says OBJ; the content does not
  Outcome o = Run({Path("model.obj"), "-o", Path("out.obj")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  const std::string expected =
      "flatten-run: error: " + Path("model.obj") + ": not a Wavefront OBJ text file (" + c.why;
  EXPECT_EQ(o.err.compare(0, expected.size(), expected), 0) << "expected\n" << expected << "\nseen\n"
                                                            << o.err;
  EXPECT_NE(o.err.find("convert the file to OBJ first"), std::string::npos) << o.err;
  EXPECT_FALSE(Exists(Path("out.obj")));
}

std::string BinaryStl() {
  std::string header = "binary STL written by a scanner";
  header.resize(80, ' ');
  std::string count("\x01\0\0\0", 4);
  return header + count + std::string(50, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Content, RunnerForeignFile,
    ::testing::Values(
        Foreign{"UTF-16 little-endian", "\xFF\xFE" + Utf16(kQuads, true),
                "UTF-16 text, little-endian; 'iconv -f UTF-16 -t UTF-8' converts it"},
        Foreign{"UTF-16 big-endian", "\xFE\xFF" + Utf16(kQuads, false), "UTF-16 text, big-endian"},
        Foreign{"UTF-16 without a mark", Utf16(kQuads, true),
                "UTF-16 text without a byte-order mark"},
        Foreign{"UTF-32", std::string("\xFF\xFE\0\0", 4) + "v\0\0\0", "UTF-32 text"},
        Foreign{"PLY", "ply\nformat ascii 1.0\nelement vertex 3\n", "a PLY file"},
        Foreign{"STL text", "solid cube\n  facet normal 0 0 1\n", "an STL text file"},
        Foreign{"STL binary", BinaryStl(), "a binary STL file"},
        Foreign{"glTF", "{\n  \"asset\": {\"version\": \"2.0\"}\n}\n", "JSON text, such as a glTF file"},
        Foreign{"binary glTF", std::string("glTF\x02\0\0\0", 8), "a binary glTF file"},
        Foreign{"other binary data", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                "binary data: a NUL byte at offset 8"},
        Foreign{"prose", "# notes\n\nThis mesh is in the other folder.\n",
                "line 3 starts with 'This', which is no OBJ statement"}));

// A stream that stays open: data is sent into one end of a socket pair
// from a thread of its own (it may be more than the socket holds, and the
// reader may go away: no SIGPIPE then), and the other end is read.
class OpenStream {
 public:
  explicit OpenStream(std::string data) : data_(std::move(data)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    read_ = ends[0], write_ = ends[1];
    writer_ = std::thread([this] {
      size_t done = 0;
      while (done < data_.size()) {
        ssize_t n = send(write_, data_.data() + done, data_.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
      }
    });
  }
  ~OpenStream() {
    CloseRead();
    if (writer_.joinable()) writer_.join();
    if (write_ >= 0) close(write_);
  }
  int ReadEnd() const { return read_; }
  void CloseRead() {
    if (read_ >= 0) close(read_);
    read_ = -1;
  }

 private:
  std::string data_;
  int read_ = -1, write_ = -1;
  std::thread writer_;
};

// Waits up to a minute for the process to end: the exit code, or -1 (it
// was then killed).
int WaitUpToAMinute(pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A pipe handed over non-blocking (O_NONBLOCK set by the parent, shared by
// every descriptor of the pipe's read end) and written slowly: read with
// poll. It failed with "Resource temporarily unavailable".
TEST_F(RunnerTest, ANonBlockingPipeIsReadToItsEnd) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const int flags = fcntl(ends[1], F_GETFL);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, flags & ~O_NONBLOCK), 0) << "the writer blocks as usual";
  pid_t pid = Start({"-", "--json"}, "", ends[0]);
  close(ends[0]);
  ASSERT_GT(pid, 0);
  std::string text = kQuads;
  for (int i = 0; i < 300; ++i) text += "# a comment line to make the text longer than its head\n";
  text += "f 1 2 3\n";
  for (size_t at = 0; at < text.size(); at += 4096) {
    usleep(20000);
    const size_t piece = std::min<size_t>(4096, text.size() - at);
    ASSERT_EQ(write(ends[1], text.data() + at, piece), ssize_t(piece));
  }
  close(ends[1]);
  const int code = WaitUpToAMinute(pid);
  const std::string out = ReadFile(Path(".stdout")), err = ReadFile(Path(".stderr"));
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)["runs"][0]["faces"], 3) << out;
}

// A 32-bit runner cannot hold a file of 2 GiB or more: refused in words,
// with or without 64-bit file offsets (it said "Value too large for
// defined data type"), named as a file and as standard input.
TEST_F(RunnerTest, AFileTooLargeForA32BitRunnerIsRefusedInWords) {
  if (sizeof(void*) == 8)
    GTEST_SKIP() << "a 64-bit runner holds a 3 GiB file; reading one would take that much memory";
  std::string head;
  while (head.size() < 8192) head += "# an OBJ file's head, followed by 3 GiB of nothing\n";
  WriteFile(Path("big.obj"), head);
  // The shell makes and opens the file: this 32-bit test program may lack
  // 64-bit file offsets itself.
  if (RunShell(dir_, "truncate -s 3G big.obj").exitCode != 0)
    GTEST_SKIP() << "the test folder holds no sparse file of 3 GiB";
  const std::string said = "the file is 3.0 GiB, more than a 32-bit runner can hold";
  Outcome o = RunShell(dir_, "\"$R\" big.obj -q");
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("cannot read 'big.obj': " + said), std::string::npos) << o.err;
  o = RunShell(dir_, "\"$R\" - -q < big.obj");
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("cannot read 'stdin': " + said), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("Value too large"), std::string::npos) << o.err;
}

// A file of another kind is refused from its head: from a stream that
// never ends, as from a file of many gigabytes, without waiting for the
// rest.
TEST_F(RunnerTest, OtherFilesAreRefusedFromTheirHead) {
  struct Case {
    const char* what;
    std::string head;
    std::string said;
  } cases[] = {
      {"PLY", "ply\nformat binary_little_endian 1.0\n", "(a PLY file)"},
      {"binary data", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "(binary data"},
      {"prose", "# notes\n\nThis mesh is in the other folder.\n",
       "(line 3 starts with 'This', which is no OBJ statement)"},
  };
  for (const Case& c : cases) {
    // More than the head, and the stream stays open: a reader that waited
    // for its end would wait for ever.
    std::string data = c.head;
    while (data.size() < (size_t(1) << 17)) data += "more text of the same kind\n";
    OpenStream input(data);
    ASSERT_GE(input.ReadEnd(), 0);
    pid_t pid = Start({"-", "-o", Path("out.obj")}, "", input.ReadEnd());
    ASSERT_GT(pid, 0);
    input.CloseRead();  // the runner holds its own copy
    const int code = WaitUpToAMinute(pid);
    const std::string err = ReadFile(Path(".stderr"));
    EXPECT_EQ(code, 2) << c.what << ": " << err;
    EXPECT_NE(err.find("stdin: not a Wavefront OBJ text file " + c.said), std::string::npos)
        << c.what << ": " << err;
  }
}

// The text a run parses and writes back is the text it read: a program
// truncating or rewriting the input meanwhile changes nothing (it once
// gave SIGBUS, or output spliced from old and new bytes).
TEST_F(RunnerTest, AnInputChangedDuringTheRunIsNotReadAgain) {
  std::string text;
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 40; ++i)
      text += "v " + std::to_string(i) + " " + std::to_string(j) + " 0." + std::to_string((i * 7 + j) % 10) + "\n";
  for (int j = 0; j < 39; ++j)
    for (int i = 0; i < 39; ++i) {
      const int a = j * 40 + i + 1;
      text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 41) +
              " " + std::to_string(a + 40) + "\n";
    }
  WriteFile(Path("in.obj"), text);
  Outcome expected = Run({Path("in.obj"), "-o", Path("expected.obj"), "-q"});
  ASSERT_EQ(expected.exitCode, 0) << Said(expected);

  for (const std::string& change : {std::string(), std::string(text.size(), '#')}) {
    WriteFile(Path("in.obj"), text);
    // The output is a FIFO: the runner opens it after the run, and waits
    // there until it is opened for reading.
    ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0600), 0);
    pid_t pid = Start({Path("in.obj"), "-o", Path("out.fifo"), "-q"}, "/dev/null");
    ASSERT_GT(pid, 0);
    bool waiting = false;
    for (int i = 0; i < 600 && !waiting; ++i) {
      waiting = ReadFile("/proc/" + std::to_string(pid) + "/wchan") == "wait_for_partner";
      if (!waiting) usleep(100000);
    }
    if (!waiting) {
      kill(pid, SIGKILL);
      Finish(pid);
      GTEST_SKIP() << "cannot tell when the runner waits for its output (no /proc/PID/wchan)";
    }
    // Truncated, or rewritten in place with other bytes.
    {
      int fd = open(Path("in.obj").c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, change.data(), change.size()), ssize_t(change.size()));
      close(fd);
    }
    const std::string written = ReadFile(Path("out.fifo"));
    Outcome o = Finish(pid);
    EXPECT_EQ(o.exitCode, 0) << Said(o);
    EXPECT_EQ(written, ReadFile(Path("expected.obj"))) << (change.empty() ? "truncated" : "rewritten");
    unlink(Path("out.fifo").c_str());
  }
}

// A grid whose faces name their corners relatively, with groups, objects
// and materials switching part way, and the same grid with absolute
// references: large enough to be parsed in two parts.
struct BigGrid {
  std::string relative, absolute;
  std::string continued;  // absolute, every face and every other vertex continued
  size_t lines = 0;
};

constexpr int kColumns = 300, kRows = 380;

BigGrid MakeBigGrid() {
  BigGrid grid;
  const int columns = kColumns, rows = kRows;
  std::string rel = "o grid\n", abs = "o grid\n", cont = "o grid\n";
  char line[96];
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i <= columns; ++i) {
      std::snprintf(line, sizeof line, "v %d %d %.5f\n", i, j, ((i * 31 + j * 17) % 11 - 5) * 0.01);
      rel += line, abs += line;
      const std::string text = line;
      const size_t z = text.rfind(' ') + 1;
      cont += i % 2 == 1 ? text.substr(0, z) + "\\\r\n" + text.substr(z) : text;
    }
    if (j == 0) continue;
    if (j == rows / 2)
      rel += "g upper\nusemtl blue\n", abs += "g upper\nusemtl blue\n", cont += "g upper\nusemtl blue\n";
    const int total = (j + 1) * (columns + 1);
    for (int i = 0; i < columns; ++i) {
      const int a = (j - 1) * (columns + 1) + i + 1, b = a + 1, c = b + columns + 1, d = a + columns + 1;
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, b, c, d);
      abs += line;
      std::snprintf(line, sizeof line, "f %d %d \\\n %d %d\n", a, b, c, d);
      cont += line;
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a - total - 1, b - total - 1,
                    c - total - 1, d - total - 1);
      rel += line;
    }
  }
  grid.relative = rel, grid.absolute = abs, grid.continued = cont;
  grid.lines = Lines(rel).size();
  return grid;
}

TEST_F(RunnerTest, ALargeFileReadsAsInOnePart) {
  const BigGrid grid = MakeBigGrid();
  ASSERT_GT(grid.relative.size(), size_t(4) << 20) << "large enough to be parsed in two parts";
  WriteFile(Path("rel.obj"), grid.relative);
  WriteFile(Path("abs.obj"), grid.absolute);
  WriteFile(Path("cont.obj"), grid.continued);
  for (const char* select : {"group:upper", "material:blue", "object:grid"}) {
    Outcome rel = Run({Path("rel.obj"), "--select", select, "-o", Path("rel-flat.obj"), "--json"});
    Outcome abs = Run({Path("abs.obj"), "--select", select, "-o", Path("abs-flat.obj"), "--json"});
    // The cut never falls after a continued line: a face read from its
    // second line would have two corners.
    Outcome cont = Run({Path("cont.obj"), "--select", select, "--json"});
    ASSERT_EQ(cont.exitCode, 0) << Said(cont);
    EXPECT_EQ(nlohmann::json::parse(cont.out)["runs"][0]["selected"],
              nlohmann::json::parse(abs.out)["runs"][0]["selected"]);
    ASSERT_EQ(rel.exitCode, 0) << Said(rel);
    ASSERT_EQ(abs.exitCode, 0) << Said(abs);
    nlohmann::json r = nlohmann::json::parse(rel.out)["runs"][0];
    nlohmann::json a = nlohmann::json::parse(abs.out)["runs"][0];
    EXPECT_EQ(r["selected"], a["selected"]) << select;
    EXPECT_EQ(r["selected"], kColumns * (std::string(select) == "object:grid" ? kRows - 1 : kRows / 2))
        << select;
    const std::vector<Vector> fromRelative = VerticesOf(ReadFile(Path("rel-flat.obj")));
    const std::vector<Vector> fromAbsolute = VerticesOf(ReadFile(Path("abs-flat.obj")));
    ASSERT_EQ(fromRelative.size(), size_t(kColumns + 1) * kRows);
    ASSERT_EQ(fromAbsolute.size(), fromRelative.size());
    EXPECT_EQ(std::memcmp(fromRelative.data(), fromAbsolute.data(), fromRelative.size() * sizeof(Vector)), 0)
        << select << ": the same mesh gives the same points";
  }
}

TEST_F(RunnerTest, ProblemsInTheSecondPartNameTheirLine) {
  const BigGrid grid = MakeBigGrid();
  const std::string vertices = std::to_string((kColumns + 1) * kRows);
  struct Case {
    std::string tail;
    std::string said;
  } cases[] = {
      {"v 1 2 x\n", ":" + std::to_string(grid.lines + 1) + ": vertex coordinate 'x'"},
      {"f 1 2 3\nf -999999 -1 -2\n",
       ":" + std::to_string(grid.lines + 2) + ": relative vertex index -999999 is out of range: " +
           vertices + " vertices defined above this line"},
      {"f 1 2 99999999\n", ":" + std::to_string(grid.lines + 1) +
                                ": vertex index 99999999 is out of range: the file has " + vertices +
                                " vertices"}};
  for (const Case& c : cases) {
    WriteFile(Path("in.obj"), grid.relative + c.tail);
    Outcome o = Run({Path("in.obj")});
    EXPECT_EQ(o.exitCode, 2) << Said(o);
    EXPECT_NE(o.err.find(Path("in.obj") + c.said), std::string::npos) << "expected " << c.said
                                                                      << "\nseen " << o.err;
  }
}

}  // namespace
}  // namespace runner_test
