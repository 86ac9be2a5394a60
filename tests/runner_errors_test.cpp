// Every way a run of flatten-run can fail, with its exit code and a message
// that says what was wrong and where: 2 for usage and input, 1 for the
// module, 4 for the output.
#include <sys/stat.h>

#include "tests/support/runner_fixture.h"
#include "tests/support/runner_shell.h"

namespace {

using test_support::Exists;
using test_support::Outcome;
using test_support::ReadFile;
using test_support::RunnerTest;
using test_support::Said;
using test_support::WriteFile;

const char* const kQuad = "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\nf 1 2 3 4\n";

// One malformed OBJ input. The what field labels failures, text is the whole file, and said is a
// prefix of the message, starting with the line number.
struct InputCase {
  const char* what;
  std::string text;
  std::string said;  // expected after "<file>:"
};

// Combines the fixture's folder helpers (Path, Run, dir_) with one InputCase per instance.
class RunnerInputError : public RunnerTest, public ::testing::WithParamInterface<InputCase> {};

// An input error must exit with 2 and leave both standard output and the output file untouched.
TEST_P(RunnerInputError, NamesTheFileAndLine) {
  const InputCase& c = GetParam();
  WriteFile(Path("in.obj"), c.text);
  Outcome o = Run({Path("in.obj"), "-o", Path("out.obj")});
  EXPECT_EQ(o.exitCode, 2) << c.what << "\n" << Said(o);
  std::string expected = "flatten-run: error: " + Path("in.obj") + ":" + c.said;
  // compare(0, size, expected) == 0 means stderr starts with expected. Text after the prefix is
  // allowed, so a case can give only the start of a longer message.
  EXPECT_EQ(o.err.compare(0, expected.size(), expected), 0) << c.what << ": expected\n"
                                                            << expected << "\nseen\n" << o.err;
  EXPECT_EQ(o.out, "");
  // Checked by path, so a partly written or leftover file would also fail here.
  EXPECT_FALSE(Exists(Path("out.obj"))) << "no output after an input error";
}

INSTANTIATE_TEST_SUITE_P(
    Obj, RunnerInputError,
    ::testing::Values(
        InputCase{"two corners", std::string(kQuad) + "f 1 2\n",
                  "6: face with 2 corners; a face needs at least 3"},
        InputCase{"a bare f line", std::string(kQuad) + "f\n",
                  "6: face with 0 corners; a face needs at least 3"},
        InputCase{"a bare v line", "v 0 0 0\nv\n" + std::string(kQuad),
                  "2: vertex with 0 coordinates; three are needed"},
        InputCase{"a comment in place of a coordinate", "v 0 0 # z\n" + std::string(kQuad),
                  "1: vertex with 2 coordinates; three are needed"},
        InputCase{"n-gon index past the vertices", std::string(kQuad) + "f 1 2 3 4 6\n",
                  "6: vertex index 6 is out of range: the file has 4 vertices"},
        InputCase{"index past the vertices", "v 0 0 0\nv 1 0 0\n\nf 1 2 3\n",
                  "4: vertex index 3 is out of range: the file has 2 vertices"},
        InputCase{"relative index before the first vertex", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 1 1 0\n",
                  "3: relative vertex index -3 is out of range: 2 vertices defined above this line"},
        InputCase{"texture coordinate out of range", "vt 0 0\n" + std::string(kQuad) + "f 1/1 2/2 3/1\n",
                  "7: texture coordinate index 2 is out of range: the file has 1 texture "
                  "coordinate"},
        InputCase{"normal out of range", std::string(kQuad) + "f 1//1 2//1 3//1\n",
                  "6: normal index 1 is out of range: the file has 0 normals"},
        InputCase{"zero index", std::string(kQuad) + "f 0 1 2\n", "6: malformed face corner '0'"},
        InputCase{"text in a face", std::string(kQuad) + "f 1 2 x3\n",
                  "6: malformed face corner 'x3'"},
        InputCase{"malformed coordinate", "v 0 0 0\nv 1 0,5 0\n" + std::string(kQuad),
                  "2: vertex coordinate '0,5' is not a finite number"},
        InputCase{"infinite coordinate", "v 0 0 1e39\n" + std::string(kQuad),
                  "1: vertex coordinate '1e39' is not a finite number"},
        InputCase{"two coordinates", "v 0 0\n" + std::string(kQuad),
                  "1: vertex with 2 coordinates; three are needed"},
        InputCase{"no faces", "# nothing\nv 0 0 0\n", "2: no faces to flatten (1 vertex, no f lines)"},
        InputCase{"lines and points only", "v 0 0 0\nv 1 0 0\nl 1 2\np 1\n",
                  "4: no faces to flatten (2 vertices, no f lines, 1 l line and 1 p line, which "
                  "are not flattened)"},
        InputCase{"a problem read first, before a reference checked at the end",
                  std::string(kQuad) + "f 1 2 9\nv 1 x 1\n", "7: vertex coordinate 'x'"},
        InputCase{"a NUL byte past the first 4 KiB",
                  std::string(kQuad) + std::string(4096, '\n') + std::string("f 1 2\0 3\n", 9),
                  "4102: contains a NUL byte"}));

// Both a missing path and a folder given as INPUT are input errors (2), not module or output
// errors.
TEST_F(RunnerTest, UnreadableInputIsAnInputError) {
  Outcome o = Run({Path("missing.obj")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("cannot open '" + Path("missing.obj") + "': No such file"), std::string::npos)
      << o.err;
  // dir_ is the fixture's own folder, which exists but cannot be read as a file.
  o = Run({dir_});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("it is a directory"), std::string::npos) << o.err;
}

// args is the full command line after the program name; said may appear anywhere in stderr.
struct UsageCase {
  std::vector<std::string> args;
  std::string said;
};

class RunnerUsageError : public RunnerTest, public ::testing::WithParamInterface<UsageCase> {};

// Every usage error prints its problem and the usage line to stderr and exits with 2.
TEST_P(RunnerUsageError, PrintsTheProblemAndTheUsage) {
  const UsageCase& c = GetParam();
  Outcome o = Run(c.args);
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find(c.said), std::string::npos) << "expected \"" << c.said << "\" in\n" << o.err;
  EXPECT_NE(o.err.find("Usage: flatten-run [options] [INPUT.obj]"), std::string::npos) << o.err;
  // With --json anywhere on the line, stdout must carry the error as an object with exit code 2.
  // Without it, stdout stays empty.
  bool json = false;
  for (const std::string& a : c.args) json = json || a == "--json";
  if (json)  // the same error as a JSON object
    EXPECT_NE(o.out.find("\"exit_code\": 2"), std::string::npos) << o.out;
  else
    EXPECT_EQ(o.out, "");
}

// Prepends "a.obj --matrix" to exactly the numbers given. a.obj is never written, so each case
// expects the matrix problem to be reported rather than a missing input.
std::vector<std::string> WithMatrix(std::vector<std::string> numbers) {
  std::vector<std::string> args = {"a.obj", "--matrix"};
  args.insert(args.end(), numbers.begin(), numbers.end());
  return args;
}

// Matrix numbers count from 1 to 12. The offset overflow case puts 1e19 in the first three, so
// those are the offset and the last nine are the axes. Axes (1,0,0), (0,1,0), (1,1,0) are singular
// because the third is the sum of the first two. Axes (1,0,0), (0,1,0), (0,1,1e-7) have
// determinant 1e-7 against lengths whose product is about 1, which is below 1e-6. Three axes of
// 1e-13 give 1e-39, under the smallest normal float. Three of 7e12 give 3.43e38, over the largest
// float. Clashing outputs are caught whatever name reaches the same descriptor.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, RunnerUsageError,
    ::testing::Values(UsageCase{{"--frobnicate"}, "--frobnicate"},
                      UsageCase{{"a.obj", "b.obj"}, "b.obj"},
                      UsageCase{{"a.obj", "--matrix", "1", "2", "3"}, "--matrix"},
                      UsageCase{{"a.obj", "--matrix", "1", "0", "0", "0", "1", "0", "0", "0", "1",
                                 "0", "0", "one"},
                                "'one' (number 12 of 12) is not a finite number"},
                      UsageCase{{"a.obj", "--json", "-q"}, "--json excludes --quiet"},
                      UsageCase{{"a.obj", "-o"}, "--output"},
                      UsageCase{WithMatrix({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}),
                                "the axes are singular (determinant 0)"},
                      UsageCase{WithMatrix({"0", "0", "0", "1", "0", "0", "0", "1", "0", "1", "1", "0"}),
                                "the axes are singular (determinant 0)"},
                      UsageCase{WithMatrix({"0", "0", "0", "1", "0", "0", "0", "1", "0", "0", "1",
                                            "1e-7"}),
                                "the axes are nearly singular: determinant 1e-07 is 1e-07 of the "
                                "product of their lengths, below the 1e-06"},
                      // Beyond the command's float inverse: the determinant a subnormal, 0 or
                      // infinite float, or an inverse entry that overflows.
                      UsageCase{WithMatrix({"0", "0", "0", "1e-13", "0", "0", "0", "1e-13", "0", "0",
                                            "0", "1e-13"}),
                                "the axes' determinant (1e-39) is below the smallest normal float "
                                "(1.18e-38): it keeps too few bits"},
                      UsageCase{WithMatrix({"0", "0", "0", "1e-16", "0", "0", "0", "1e-16", "0", "0",
                                            "0", "1e-16"}),
                                "the axes' determinant (1e-48) is below the smallest normal float "
                                "(1.18e-38): it rounds to 0"},
                      UsageCase{WithMatrix({"0", "0", "0", "7e12", "0", "0", "0", "7e12", "0", "0",
                                            "0", "7e12"}),
                                "the axes' determinant (3.43e+38) overflows float (largest "
                                "3.4e+38): the inverse would be 0"},
                      UsageCase{WithMatrix({"0", "0", "0", "1e20", "0", "0", "0", "1e20", "0", "0",
                                            "0", "1e-30"}),
                                "the inverse's axes overflow float"},
                      UsageCase{WithMatrix({"1e19", "0", "0", "1e10", "0", "0", "0", "1e10", "0",
                                            "0", "0", "1e10"}),
                                "the inverse's offset overflows float"},
                      UsageCase{WithMatrix({"0", "0", "0", "1", "0", "0", "0", "1", "0", "0", "0",
                                            "1e39"}),
                                "'1e39' (number 12 of 12) is not a finite number"},
                      UsageCase{WithMatrix({"0", "0", "0", "1", "0", "0", "0", "1", "0", "0", "0",
                                            "inf"}),
                                "'inf' (number 12 of 12) is not a finite number"},
                      UsageCase{WithMatrix({"nan", "0", "0", "1", "0", "0", "0", "1", "0", "0", "0",
                                            "1"}),
                                "'nan' (number 1 of 12) is not a finite number"},
                      // One document per descriptor, however the descriptor is named.
                      UsageCase{{"a.obj", "-o", "-", "--json"},
                                "-o '-' and --json would both write to standard output"},
                      UsageCase{{"a.obj", "--report", "-", "--json"},
                                "--report '-' and --json would both write to standard output"},
                      UsageCase{{"a.obj", "-o", "/dev/stdout", "--report", "/proc/self/fd/1"},
                                "-o '/dev/stdout' and --report '/proc/self/fd/1' would both write "
                                "to standard output"},
                      UsageCase{{"a.obj", "-o", "/dev/fd/2", "--report", "/dev/stderr"},
                                "would both write to standard error"},
                      UsageCase{{"a.obj", "-o", "/dev/fd/7", "--report", "/proc/self/fd/7"},
                                "would both write to descriptor 7"},
                      UsageCase{{"a.obj", "-o", ""}, "--output was given an empty name"},
                      UsageCase{{"a.obj", "--report", ""}, "--report was given an empty name"},
                      UsageCase{{"a.obj", "--module", "", "--json"},
                                "--module was given an empty name"},
                      UsageCase{{"-o", "out.obj"}, "--output needs an INPUT file"},
                      UsageCase{{"--select", "all"}, "--select needs an INPUT file"}));

// Only the module path is given wrongly reachable here. Exit 2 and a module message, despite the
// missing input, show the module is checked first.
TEST_F(RunnerTest, MissingModuleIsAUsageErrorFoundFirst) {
  // Found before the input is read: the input does not exist either.
  Outcome o = Run({Path("missing.obj"), "--module", Path("nowhere.so")});
  EXPECT_EQ(o.exitCode, 2) << Said(o);
  EXPECT_NE(o.err.find("cannot use the module '" + Path("nowhere.so") + "'"), std::string::npos)
      << o.err;
}

// Loading would block on a FIFO (until a writer came) or read a device
// without end: refused at once, saying what the path is.
TEST_F(RunnerTest, AModuleThatIsNoRegularFileIsRefusedAtOnce) {
  // A valid input and no -o clash, so only the module path can be at fault.
  WriteFile(Path("in.obj"), kQuad);
  // 0600 keeps the FIFO private to the test user. No writer ever opens it, so reading it would
  // wait.
  ASSERT_EQ(mkfifo(Path("fifo.so").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("folder.so").c_str(), 0700), 0);
  // Three non-regular paths, each paired with the kind the message must name.
  const std::pair<std::string, std::string> cases[] = {
      {Path("fifo.so"), "it is a FIFO"},
      {Path("folder.so"), "it is a directory"},
      {"/dev/zero", "it is a character device"},
  };
  for (const auto& [module, said] : cases) {
    // Run through the shell under timeout 60, so a runner that blocked on the FIFO ends and fails
    // the exit-code check instead of hanging the suite.
    const Outcome o = test_support::RunShell(
        dir_, "timeout 60 \"$R\" in.obj --module '" + module + "' -o out.obj");
    EXPECT_EQ(o.exitCode, 2) << module << "\n" << Said(o);
    EXPECT_NE(o.err.find("cannot use the module '" + module + "': " + said +
                         ", not a shared library file"),
              std::string::npos)
        << o.err;
  }
  // None of the refused modules may leave an output file behind.
  EXPECT_FALSE(Exists(Path("out.obj")));
}

// Failures of the module itself, as opposed to a bad module path, exit with 1.
TEST_F(RunnerTest, ModuleFailuresEndWithCode1) {
  WriteFile(Path("in.obj"), kQuad);
  // Not a shared library at all.
  Outcome o = Run({Path("in.obj"), "--module", Path("in.obj")});
  EXPECT_EQ(o.exitCode, 1) << Said(o);
  EXPECT_NE(o.err.find("cannot load " + Path("in.obj")), std::string::npos) << o.err;

  // The real module without its folder's resource: kMessageLoadResource fails.
  ASSERT_EQ(std::system(("cp '" FLATTEN_MODULE_PATH "' '" + Path("flatten.so") + "'").c_str()), 0);
  o = Run({Path("in.obj"), "--module", Path("flatten.so"), "-o", Path("out.obj")});
  EXPECT_EQ(o.exitCode, 1) << Said(o);
  EXPECT_NE(o.err.find(Path("flatten.so") + " could not load its resource (its load message returned -1)"),
            std::string::npos)
      << o.err;
  // A module failure must stop the run before anything is written.
  EXPECT_FALSE(Exists(Path("out.obj"))) << "no output when the module failed";
}

// Output problems exit with 4, whether found while writing or before any work starts.
TEST_F(RunnerTest, UnwritableOutputEndsWithCode4) {
  WriteFile(Path("in.obj"), kQuad);
  // The message names a temporary file in the target folder, so output is written there first and
  // then moved into place. A missing folder fails at that first step.
  Outcome o = Run({Path("in.obj"), "-o", Path("no/such/folder/out.obj")});
  EXPECT_EQ(o.exitCode, 4) << Said(o);
  EXPECT_NE(o.err.find("cannot write '" + Path("no/such/folder/out.obj") +
                       "': cannot create a temporary file in '" + Path("no/such/folder") + "'"),
            std::string::npos)
      << o.err;
  // The report goes to stdout only after a successful write.
  EXPECT_EQ(o.out, "") << "no report after a failed write";

  // A folder in the way: refused before any work, nothing created.
  ASSERT_EQ(mkdir(Path("taken").c_str(), 0755), 0);
  o = Run({Path("in.obj"), "-o", Path("taken")});
  EXPECT_EQ(o.exitCode, 4) << Said(o);
  EXPECT_NE(o.err.find("cannot write '" + Path("taken") + "': it is a folder; -o takes a regular "
                       "file (replaced), a FIFO or character device (written in place) or -"),
            std::string::npos)
      << o.err;
  // The input must survive a refused output unchanged.
  EXPECT_EQ(ReadFile(Path("in.obj")), kQuad);
  // Only the two entries made by the test remain, so no temporary or partial file was left in the
  // folder.
  EXPECT_EQ(Listing(), "in.obj\ntaken\n");
}

}  // namespace
