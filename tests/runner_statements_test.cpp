// What the reader makes of each statement: continued lines, fo, "#" in
// names, runs of "\r" before "\n", leading zeros; statements it does not
// read are counted and named in the report, and a keyword hidden behind
// bytes that are not OBJ text is an error naming the line and the bytes.

#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace {

using test_support::Outcome;
using test_support::ReadFile;
using test_support::RunnerTest;
using test_support::Said;
using test_support::WriteFile;

const std::string kQuad = "v 0 0 0.02\nv 1 0 -0.03\nv 1 1 0.01\nv 0 1 -0.02\n";

// A text read as the runner reads it, and a selection that shows how.
struct ReadCase {
  const char* what;
  std::string text;
  std::string select;
  int faces;     // the file's faces
  int selected;  // by select
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class RunnerStatementRead : public RunnerTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RunnerStatementRead, SelectsWhatTheFileSays) {
  const ReadCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  Outcome o = Run({Path("in.obj"), "--select", c.select, "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["faces"], c.faces);
  EXPECT_EQ(run["selected"], c.selected);
  EXPECT_EQ(run["unknown_statements"].size(), 0u) << run["unknown_statements"];
}

INSTANTIATE_TEST_SUITE_P(
    Text, RunnerStatementRead,
    ::testing::Values(
        // Today's reading named a group "\" and dropped "right".
        ReadCase{"a continued g line", kQuad + "g left \\\nright\nf 1 2 3 4\n", "group:right", 1, 1},
        ReadCase{"a continuation acts as a blank", kQuad + "g left\\\nright\nf 1 2 3 4\n",
                 "group:left", 1, 1},
        ReadCase{"continued f and v lines over every line end",
                 "v 0 0 \\\r\n 0.5\nv 1 0 0\nv 1\\\r1 0\nf 1 \\\r\n2 \\\r3\nf 1 2 3 \\\n\n", "all", 2, 2},
        ReadCase{"a blank after the backslash keeps it a character", kQuad + "g a\\ \nf 1 2 3 4\n",
                 "group:a\\", 1, 1},
        ReadCase{"a comment line does not continue", kQuad + "# note \\\nf 1 2 3 4\n", "all", 1, 1},
        ReadCase{"a comment after a face does not continue",
                 kQuad + "f 1 2 3 4 # quad \\\nf 1 2 3\n", "all", 2, 2},
        ReadCase{"fo is a face", kQuad + "fo 1 2 3 4\nf 1 2 3\n", "0", 2, 1},
        // Today both were "Material" and the selection took both faces.
        ReadCase{"# in a material name",
                 kQuad + "usemtl Material #25\nf 1 2 3\nusemtl Material #26\nf 1 3 4\n",
                 "material:Material #25", 2, 1},
        ReadCase{"# in an object name, blanks around it dropped",
                 kQuad + "o  part #2 \t\nf 1 2 3\no other\nf 1 3 4\n", "object:part #2", 2, 1},
        ReadCase{"a g word starting with #", kQuad + "g a #b\nf 1 2 3\ng c\nf 1 3 4\n", "group:#b", 2, 1},
        ReadCase{"leading zeros in indices", kQuad + "vt 0 0\nf 0001/00000000001 00000000000002 03\n",
                 "all", 1, 1},
        ReadCase{"numbers too small for a float",
                 "v 0 0 1e-400\nv 1 0 -1e-50\nv 1 1 1e-99999999999999999999\nf 1 2 3\n", "all", 1, 1},
        ReadCase{"runs of \\r before \\n end one line",
                 "v 0 0 0\r\r\nv 1 0 0\r\r\r\nv 1 1 0\rg x\r\r\nf 1 2 3\r\n", "group:x", 1, 1}));

struct ErrorCase {
  const char* what;
  std::string text;
  std::string said;  // expected after "<file>:"
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class RunnerStatementError : public RunnerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RunnerStatementError, NamesThePhysicalLine) {
  const ErrorCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  Outcome o = Run({Path("in.obj")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  const std::string expected = "flatten-run: error: " + Path("in.obj") + ":" + c.said;
  EXPECT_EQ(o.err.compare(0, expected.size(), expected), 0) << "expected\n" << expected << "\nseen\n"
                                                            << o.err;
}

std::string ManyKinds(int kinds) {
  std::string text = kQuad + "f 1 2 3\n";
  for (int i = 0; i < kinds; ++i) text += "k" + std::to_string(i) + " 1\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Text, RunnerStatementError,
    ::testing::Values(
        ErrorCase{"a coordinate on a continued line", "v 1 2 \\\n x\n" + kQuad,
                  "2: vertex coordinate 'x' is not a finite number"},
        ErrorCase{"a corner on a continued line", kQuad + "f 1 2 \\\r\n 3 0\n",
                  "6: malformed face corner '0'"},
        ErrorCase{"too few corners, named at the keyword", kQuad + "f 1 \\\n 2\n",
                  "5: face with 2 corners"},
        ErrorCase{"a backslash before a blank is no continuation", kQuad + "f 1 2 3 \\ \n",
                  "5: malformed face corner '\\'"},
        ErrorCase{"a comment line ending in a backslash", "# note \\\nv 1 2\n",
                  "2: vertex with 2 coordinates"},
        ErrorCase{"after runs of \\r", "v 0 0 0\r\r\nv 1 0 0\r\r\r\nv 1 1 x\r\n",
                  "3: vertex coordinate 'x'"},
        // Two files joined with cat: today the second file's first vertex
        // was dropped and a face used a point of the first.
        ErrorCase{"a byte-order mark inside the text",
                  "\xEF\xBB\xBF" + kQuad + "f 1 2 3 4\n\xEF\xBB\xBFv 5 5 5\nf -1 1 2\n",
                  "6: the keyword 'v' follows the bytes EF BB BF (a byte-order mark"},
        ErrorCase{"a control byte before a keyword", kQuad + "\x0c" "f 1 2 3\n",
                  "5: the keyword 'f' follows the bytes 0C, which are not OBJ text"},
        // A keyword run into the next byte: read as an unknown statement,
        // it dropped a vertex and every later index named the wrong point.
        ErrorCase{"a digit after v", kQuad + "v1 0 0\nf 1 2 3 5\n",
                  "5: the statement starts with 'v1': the keyword 'v' directly followed by the "
                  "digit '1', not by a space or a tab"},
        ErrorCase{"a no-break space after v", kQuad + "v\xC2\xA0" "0 0 0\nf 1 2 3 5\n",
                  "5: the statement starts with 'v\xC2\xA0" "0': the keyword 'v' directly "
                  "followed by the bytes C2 A0 (not ASCII)"},
        ErrorCase{"a vertical tab after v", kQuad + "v\v0 0 0\nf 1 2 3 5\n",
                  "5: the statement starts with 'v\\x0B0': the keyword 'v' directly followed by "
                  "the control byte 0B"},
        ErrorCase{"a form feed after f", kQuad + "f\f1 2 3\n",
                  "5: the statement starts with 'f\\x0C1': the keyword 'f' directly followed by "
                  "the control byte 0C"},
        ErrorCase{"a Latin-1 no-break space after vt", kQuad + "vt\xA0" "0 0\nf 1 2 3\n",
                  "5: the statement starts with 'vt\\xA00': the keyword 'vt' directly followed "
                  "by the byte A0 (not ASCII)"},
        ErrorCase{"a sign after vn", kQuad + "vn-1 0 0\nf 1 2 3\n",
                  "5: the statement starts with 'vn-1': the keyword 'vn' directly followed by '-'"},
        ErrorCase{"a digit after fo", kQuad + "fo1 2 3\n",
                  "5: the statement starts with 'fo1': the keyword 'fo' directly followed by the "
                  "digit '1'"},
        ErrorCase{"the first statement", "v1 0 0\n" + kQuad + "f 1 2 3\n",
                  "1: the statement starts with 'v1': the keyword 'v'"},
        ErrorCase{"more than 1000 kinds of unknown statement", ManyKinds(1001),
                  "1006: more than 1000 kinds of statement that are not OBJ statements (this one "
                  "'k1000')"}));

TEST_F(RunnerTest, StatementsNotReadAreNamedInTheReport) {
  WriteFile(Path("in.obj"), kQuad + "curv2 1 2\nxyz 1\nbsp 1 2\nf 1 2 3 4\nxyz 2\nabc\nres 4 4\nbsp\n");
  Outcome text = Run({Path("in.obj")});
  ASSERT_EQ(text.exitCode, 0) << Said(text);
  EXPECT_NE(text.out.find("  not read: 3 unknown statements: 'xyz' (2, first at line 6), 'abc' (1, at "
                          "line 10)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  left alone: 3 superseded statements: 'bsp' (2, first at line 7), 'res' "
                          "(1, at line 11)\n"),
            std::string::npos)
      << text.out;
  Outcome json = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(json.exitCode, 0) << Said(json);
  const nlohmann::json run = nlohmann::json::parse(json.out)["runs"][0];
  EXPECT_EQ(run["unknown_statements"],
            nlohmann::json::parse(R"([{"keyword": "xyz", "count": 2, "first_line": 6},
                                      {"keyword": "abc", "count": 1, "first_line": 10}])"));
  EXPECT_EQ(run["superseded_statements"],
            nlohmann::json::parse(R"([{"keyword": "bsp", "count": 2, "first_line": 7},
                                      {"keyword": "res", "count": 1, "first_line": 11}])"));
}

// A keyword is the file's bytes: the text report writes its control bytes
// out, so that a file cannot send the terminal an escape sequence.
TEST_F(RunnerTest, AnUnknownKeywordCannotDriveTheTerminal) {
  WriteFile(Path("in.obj"), kQuad + "zz\x1b[2J\x7f 1\nf 1 2 3 4\n");
  Outcome text = Run({Path("in.obj")});
  ASSERT_EQ(text.exitCode, 0) << Said(text);
  EXPECT_NE(text.out.find("not read: 1 unknown statement: 'zz\\x1B[2J\\x7F' (1, at line 5)"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
}

// Words that merely start with a keyword's letters are other statements,
// unknown ones: only a keyword run into a byte that is no letter is damaged.
TEST_F(RunnerTest, WordsThatStartWithAKeywordStayUnknownStatements) {
  WriteFile(Path("in.obj"), kQuad + "vx 1\nfake 2\nvertex 1 2 3\nvtx\nfoo\nVt1 0\nf 1 2 3 4\n");
  Outcome o = Run({Path("in.obj"), "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json run = nlohmann::json::parse(o.out)["runs"][0];
  EXPECT_EQ(run["faces"], 1);
  EXPECT_EQ(run["points"], 4);
  EXPECT_EQ(run["unknown_statements"].size(), 6u) << run["unknown_statements"];
}

TEST_F(RunnerTest, AGroupLineOfManyNames) {
  // 80,000 names on one line, each its own group: read in linear time (a
  // quadratic grouping took minutes here).
  std::string line = "g";
  for (int i = 0; i < 80000; ++i) line += " n" + std::to_string(i);
  WriteFile(Path("in.obj"), kQuad + line + " n5\nf 1 2 3 4\ng\nf 1 2 3\n");
  Outcome o = Run({Path("in.obj"), "--select", "group:n79999", "--json"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(nlohmann::json::parse(o.out)["runs"][0]["selected"], 1);
}

}  // namespace
