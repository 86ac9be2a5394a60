// A stranger's file never drives the terminal: every text that comes from
// a file or a file name (names, keywords, number tokens, the file's own
// name, the command line's words) reaches stdout and stderr with its
// control bytes and its bytes that are not UTF-8 written out as \xHH, in
// the text report, in errors and in JSON alike.
#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace {

using test_support::Outcome;
using test_support::RunnerTest;
using test_support::Said;
using test_support::WriteFile;

const std::string kQuad = "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\n";

struct Hostile {
  const char* what;
  std::string bytes;
  std::string shown;
};

const Hostile kHostile[] = {
    {"a window title sequence (ESC ... BEL)", "t\x1b]0;owned\x07", "t\\x1B]0;owned\\x07"},
    {"an erase sequence", "t\x1b[2K\x1b[1A", "t\\x1B[2K\\x1B[1A"},
    {"a carriage return", "t\rX", "t\\x0DX"},
    {"DEL and a backspace", "t\x7f\x08", "t\\x7F\\x08"},
    {"bytes that are not UTF-8", "t\xff\xc3(", "t\\xFF\\xC3("},
    {"U+009B, the C1 control sequence introducer", "t\xc2\x9b" "2J", "t\\xC2\\x9B2J"},
    {"U+2028, a line separator", "t\xe2\x80\xa8X", "t\\xE2\\x80\\xA8X"},
    {"U+202E, a right-to-left override", "t\xe2\x80\xae" "jbo", "t\\xE2\\x80\\xAEjbo"},
};

// The first byte of text that is neither printable ASCII nor a line end,
// and where; "" when there is none. Every hostile case is ASCII but for
// its hostile bytes, so everything else the runner prints is ASCII too.
std::string RawByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != '\n' && (c < 0x20 || c > 0x7e)) {
      char said[64];
      std::snprintf(said, sizeof said, "byte %02X at offset %zu", c, i);
      return said;
    }
  }
  return "";
}

class RunnerShownText : public RunnerTest {
 protected:
  // Runs the runner and checks that neither of its streams holds a raw
  // byte; returns what it said.
  Outcome RunClean(const Hostile& h, const std::string& channel,
                   const std::vector<std::string>& args, int exitCode) {
    const Outcome o = Run(args);
    const std::string where = std::string(h.what) + ", " + channel;
    EXPECT_EQ(o.exitCode, exitCode) << where << "\n" << Said(o);
    EXPECT_EQ(RawByte(o.out), "") << where << ": stdout\n" << o.out;
    EXPECT_EQ(RawByte(o.err), "") << where << ": stderr\n" << o.err;
    return o;
  }
};

TEST_F(RunnerShownText, FileNamesAndCommandLineWordsAreShownEscaped) {
  for (const Hostile& h : kHostile) {
    const std::string in = Path("in" + h.bytes + ".obj"), out = Path("out" + h.bytes + ".obj");
    const std::string inShown = Path("in" + h.shown + ".obj");
    WriteFile(in, kQuad + "f 1 2 3 4\n");
    // The text report: its header, the run's line and the line that names
    // the mesh written.
    Outcome o = RunClean(h, "text report", {in, "-o", out}, 0);
    EXPECT_NE(o.out.find("flatten-run 1.0.0: " + inShown + ", module"), std::string::npos)
        << h.what << "\n" << o.out;
    EXPECT_NE(o.out.find("\n" + inShown + ": 1 face"), std::string::npos) << h.what << "\n" << o.out;
    EXPECT_NE(o.out.find("wrote " + Path("out" + h.shown + ".obj")), std::string::npos)
        << h.what << "\n" << o.out;
    // The JSON report holds the same text.
    o = RunClean(h, "--json", {in, "--json"}, 0);
    const nlohmann::json document = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << h.what << "\n" << o.out;
    EXPECT_EQ(document["input"], inShown) << h.what;
    EXPECT_EQ(document["runs"][0]["name"], inShown) << h.what;
    // Errors that quote a command line word: a --select spec, a --check
    // tolerance, a --matrix number, a module that is not there, an input
    // that is not there.
    o = RunClean(h, "--select", {in, "--select", "group:" + h.bytes}, 2);
    EXPECT_NE(o.err.find("--select 'group:" + h.shown + "': no group '" + h.shown + "'"),
              std::string::npos)
        << h.what << "\n" << o.err;
    o = RunClean(h, "--check", {in, "--check", h.bytes}, 2);
    EXPECT_NE(o.err.find("--check: '" + h.shown + "'"), std::string::npos) << h.what << "\n" << o.err;
    std::vector<std::string> matrix = {in, "--matrix", h.bytes};
    for (int k = 1; k < 12; ++k) matrix.push_back("0");
    RunClean(h, "--matrix", matrix, 2);
    o = RunClean(h, "--module", {in, "--module", Path("module" + h.bytes)}, 2);
    EXPECT_NE(o.err.find("module" + h.shown), std::string::npos) << h.what << "\n" << o.err;
    o = RunClean(h, "a missing input", {Path("none" + h.bytes + ".obj"), "--json"}, 2);
    EXPECT_NE(o.err.find("none" + h.shown), std::string::npos) << h.what << "\n" << o.err;
    RunClean(h, "an unknown option", {in, "--" + h.bytes}, 2);
  }
}

TEST_F(RunnerShownText, TextInTheFileIsShownEscaped) {
  for (const Hostile& h : kHostile) {
    // A carriage return ends an OBJ line: the text it is in is cut there.
    const bool whole = h.bytes.find('\r') == std::string::npos;
    const auto expect = [&](const Outcome& o, const std::string& text) {
      if (!whole) return;
      EXPECT_NE((o.out + o.err).find(text), std::string::npos) << h.what << "\n" << Said(o);
    };
    // The --select error lists the file's groups.
    WriteFile(Path("group.obj"), kQuad + "g " + h.bytes + "\nf 1 2 3 4\n");
    expect(RunClean(h, "a group name in the --select error",
                    {Path("group.obj"), "--select", "group:x"}, 2),
           "its groups: " + h.shown + " (1 face)");
    // --check names the groups of a face beyond the tolerance.
    expect(RunClean(h, "a group name in --check's list",
                    {Path("group.obj"), "--check", "0.001"}, 3),
           "(line 6; group " + h.shown + ")");
    WriteFile(Path("coordinate.obj"), "v 0 " + h.bytes + " 0\n" + kQuad);
    expect(RunClean(h, "a coordinate", {Path("coordinate.obj")}, 2),
           "vertex coordinate '" + h.shown + "'");
    // The same error as JSON.
    const Outcome json = RunClean(h, "a coordinate, --json", {Path("coordinate.obj"), "--json"}, 2);
    expect(json, "vertex coordinate '" + h.shown + "'");
    WriteFile(Path("corner.obj"), kQuad + "f 1 2 " + h.bytes + "\n");
    expect(RunClean(h, "a face corner", {Path("corner.obj")}, 2),
           "malformed face corner '" + h.shown + "'");
    WriteFile(Path("first.obj"), h.bytes + " 1 2\n" + kQuad);
    expect(RunClean(h, "the first statement", {Path("first.obj")}, 2),
           "line 1 starts with '" + h.shown + "', which is no OBJ statement");
    WriteFile(Path("unknown.obj"), kQuad + "zz" + h.bytes + " 1\nf 1 2 3 4\n");
    expect(RunClean(h, "an unknown statement", {Path("unknown.obj")}, 0),
           "'zz" + h.shown + "' (1, at line 5)");
  }
}

TEST_F(RunnerShownText, ANulByteInTheFileReachesNoStream) {
  WriteFile(Path("nul.obj"), kQuad + "g a" + std::string(1, '\0') + "b\nf 1 2 3 4\n");
  const Outcome o = Run({Path("nul.obj"), "--select", "group:x"});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_EQ(RawByte(o.out + o.err), "") << Said(o);
}

}  // namespace
