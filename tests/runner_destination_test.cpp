// Where -o and --report may write, tried as a hostile but realistic user
// would, through the real binary and a shell: destinations named as open
// descriptors are written through them and never replaced; a replaced file
// keeps its owner, group and mode; what would change more than a file's
// content is refused before any work; links, long names and a missing
// folder for the page. The cases that need an ordinary user run the runner
// as nobody (uid and gid 65534) through setpriv.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/runner_fixture.h"
#include "tests/support/runner_shell.h"

namespace runner_test {

using namespace test_support;
namespace {

constexpr uid_t kNobody = 65534;

class RunnerDestination : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    WriteFile(Path("in.obj"), kTwoNoisyQuads);
    Outcome o = Run({Path("in.obj"), "-o", Path("expected.obj"), "-q"});
    ASSERT_EQ(o.exitCode, 0) << Said(o);
    expected_ = ReadFile(Path("expected.obj"));
    ASSERT_NE(expected_, kTwoNoisyQuads);
    unlink(Path("expected.obj").c_str());
  }

  Outcome Shell(const std::string& line) const { return RunShell(dir_, line); }

  // setpriv runs what follows as nobody, without the caller's groups.
  static std::string AsNobody() {
    return "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
           " --clear-groups ";
  }

  void MakeFile(const std::string& name, const std::string& content, uid_t uid, gid_t gid,
                mode_t mode) const {
    WriteFile(Path(name), content);
    ASSERT_EQ(chown(Path(name).c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }

  struct stat Stat(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(lstat(Path(name).c_str(), &info), 0) << name;
    return info;
  }

  std::string expected_;
};

// ------------------------------------------------------------ descriptors

struct DescriptorCase {
  const char* line;      // the runner's arguments and redirections
  const char* log;       // the file that receives the mesh after "old\n"
  bool reportOnStdout;   // the text report's stream, else stderr
};

class RunnerDescriptorDestination : public RunnerDestination,
                                    public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(RunnerDescriptorDestination, IsWrittenInPlaceAndNeverReplaced) {
  const DescriptorCase& c = GetParam();
  WriteFile(Path(c.log), "old\n");
  const ino_t inode = Stat(c.log).st_ino;
  Outcome o = Shell(std::string("\"$R\" in.obj ") + c.line);
  ASSERT_EQ(o.exitCode, 0) << c.line << "\n" << Said(o);
  EXPECT_EQ(ReadFile(Path(c.log)), "old\n" + expected_) << c.line << ": appended, the log kept";
  EXPECT_EQ(Stat(c.log).st_ino, inode) << c.line << ": the same file, not a new one";
  const std::string& report = c.reportOnStdout ? o.out : o.err;
  EXPECT_NE(report.find("total: 1 region, 2 faces flattened"), std::string::npos)
      << c.line << "\n" << Said(o);
  EXPECT_EQ(Listing(), "in.obj\n" + std::string(c.log) + "\n") << c.line << ": nothing else made";
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, RunnerDescriptorDestination,
    ::testing::Values(DescriptorCase{"-o /dev/stdout >> log.txt", "log.txt", false},
                      DescriptorCase{"-o - >> log.txt", "log.txt", false},
                      DescriptorCase{"-o /proc/self/fd/1 >> log.txt", "log.txt", false},
                      // The file itself, named while it is stdout or stderr.
                      DescriptorCase{"-o log.txt >> log.txt", "log.txt", false},
                      DescriptorCase{"-o ./log.txt 2>> log.txt", "log.txt", true},
                      DescriptorCase{"-o /dev/stderr 2>> log.txt", "log.txt", true},
                      DescriptorCase{"-o /dev/fd/5 5>> mesh.obj", "mesh.obj", true}));

TEST_F(RunnerDestination, ADescriptorThatCannotTakeTheMeshIsRefusedBeforeAnyWork) {
  // missing.obj does not exist: the destination is refused before the input
  // is read.
  struct Case {
    const char* line;
    const char* said;
  } cases[] = {
      {"-o /dev/stdin < in.obj", "cannot write '/dev/stdin': descriptor 0 is open only for reading"},
      {"-o /dev/fd/9", "cannot write '/dev/fd/9': descriptor 9 is not open"},
      {"-o - >&-", "cannot write '-': descriptor 1 is not open"},
  };
  for (const Case& c : cases) {
    Outcome o = Shell(std::string("\"$R\" missing.obj ") + c.line);
    EXPECT_EQ(o.exitCode, 4) << c.line << "\n" << Said(o);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.line << "\n" << o.err;
  }
  EXPECT_EQ(ReadFile(Path("in.obj")), kTwoNoisyQuads);
  EXPECT_EQ(Listing(), "in.obj\n");
}

// ------------------------------------------------------------ replacing

TEST_F(RunnerDestination, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {
      {"user.obj", kNobody, kNobody, 0640},   // root replacing a user's file
      {"group.obj", 0, kNobody, 02664},        // set-group bit survives the new owner
      {"readonly.obj", 0, 0, 0444},           // root may write it, as a shell redirection may
  };
  for (const Case& c : cases) {
    MakeFile(c.name, "old\n", c.uid, c.gid, c.mode);
    Outcome o = Run({Path("in.obj"), "-o", Path(c.name), "-q"});
    ASSERT_EQ(o.exitCode, 0) << c.name << "\n" << Said(o);
    EXPECT_EQ(ReadFile(Path(c.name)), expected_) << c.name;
    const struct stat info = Stat(c.name);
    EXPECT_EQ(info.st_uid, c.uid) << c.name;
    EXPECT_EQ(info.st_gid, c.gid) << c.name;
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
  }
  // As the user: the user's own file in the user's folder.
  ASSERT_EQ(mkdir(Path("home").c_str(), 0755), 0);
  ASSERT_EQ(chown(Path("home").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  MakeFile("home/mine.obj", "old\n", kNobody, kNobody, 0600);
  Outcome o = Shell(AsNobody() + "\"$R\" in.obj -o home/mine.obj -q");
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(ReadFile(Path("home/mine.obj")), expected_);
  EXPECT_EQ(Stat("home/mine.obj").st_uid, kNobody);
  EXPECT_EQ(Stat("home/mine.obj").st_mode & 07777, 0600u);
}

TEST_F(RunnerDestination, WhatWouldChangeMoreThanTheContentIsRefusedBeforeAnyWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // nobody's folder; a sticky folder open to all, as /tmp; a folder of root.
  for (auto [folder, mode, owner] : {std::tuple{"home", 0755, kNobody}, std::tuple{"shared", 01777, 0u},
                                     std::tuple{"roots", 0755, 0u}}) {
    ASSERT_EQ(mkdir(Path(folder).c_str(), mode_t(mode)), 0);
    ASSERT_EQ(chmod(Path(folder).c_str(), mode_t(mode)), 0);
    ASSERT_EQ(chown(Path(folder).c_str(), owner, owner), 0);
  }
  MakeFile("home/readonly.obj", "old\n", kNobody, kNobody, 0444);
  MakeFile("home/roots.obj", "old\n", 0, 0, 0666);
  MakeFile("home/rootgroup.obj", "old\n", kNobody, 0, 0666);
  MakeFile("shared/other.obj", "old\n", kNobody - 1, kNobody, 0666);
  MakeFile("roots/mine.obj", "old\n", kNobody, kNobody, 0666);
  MakeFile("home/linked.obj", "old\n", kNobody, kNobody, 0644);
  ASSERT_EQ(link(Path("home/linked.obj").c_str(), Path("home/other-name.obj").c_str()), 0);
  struct Case {
    const char* target;
    bool asNobody;
    std::string said;
  } cases[] = {
      {"home/readonly.obj", true, "you may not write it (mode 0444: Permission denied)"},
      {"home/roots.obj", true, "its owner (uid 0) and group (gid 0) cannot be kept"},
      {"home/rootgroup.obj", true,
       "its owner (uid 65534) and group (gid 0) cannot be kept (Operation not permitted); the "
       "runner never changes a file's owner or group"},
      {"shared/other.obj", true,
       "its folder 'shared' is sticky and neither the folder nor the file is yours"},
      {"roots/mine.obj", true, "cannot create a temporary file in 'roots': Permission denied"},
      {"home/linked.obj", true, "it has 1 other hard link; replacing it would leave the other"},
      {"home/linked.obj", false, "it has 1 other hard link"},
  };
  for (const Case& c : cases) {
    // The input does not exist: the refusal comes first.
    Outcome o = Shell((c.asNobody ? AsNobody() : "") + "\"$R\" missing.obj -o " + c.target);
    EXPECT_EQ(o.exitCode, 4) << c.target << "\n" << Said(o);
    EXPECT_NE(o.err.find("cannot write '" + std::string(c.target) + "': " + c.said),
              std::string::npos)
        << c.target << "\n" << o.err;
    EXPECT_EQ(ReadFile(Path(c.target)), "old\n") << c.target;
  }
  Outcome o = Shell("ls -A home shared roots");
  EXPECT_EQ(o.out,
            "home:\nlinked.obj\nother-name.obj\nreadonly.obj\nrootgroup.obj\nroots.obj\n\n"
            "roots:\nmine.obj\n\nshared:\nother.obj\n")
      << "no temporary file left";
}

TEST_F(RunnerDestination, APageThatCannotBeWrittenStopsTheRunBeforeTheMeshIsReplaced) {
  const std::string runner = FLATTEN_RUNNER_PATH;
  if (!Exists(runner.substr(0, runner.rfind('/') + 1) + "report-template.html"))
    GTEST_SKIP() << "no page template beside the runner";
  // The mesh is the input itself: replacing it first would lose it.
  for (const char* page : {"nosuch/page.html", "in.obj.d"}) {
    if (std::string(page) == "in.obj.d") {
      ASSERT_EQ(mkdir(Path(page).c_str(), 0755), 0);
    }
    Outcome o = Run({Path("in.obj"), "-o", Path("in.obj"), "--report", Path(page)});
    EXPECT_EQ(o.exitCode, 4) << page << "\n" << Said(o);
    EXPECT_NE(o.err.find("cannot write '" + Path(page) + "'"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(Path("in.obj")), kTwoNoisyQuads) << page;
  }
  EXPECT_EQ(Listing(), "in.obj\nin.obj.d\n");
}

TEST_F(RunnerDestination, LinksAndLongNamesReachTheirFile) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  // A link to a file that does not exist yet, through a second link.
  ASSERT_EQ(symlink("sub/target.obj", Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("dangling", Path("to-dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", Path("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", Path("loop-b").c_str()), 0);
  Outcome o = Run({Path("in.obj"), "-o", Path("to-dangling"), "-q"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(ReadFile(Path("sub/target.obj")), expected_) << "the link's target is created";
  EXPECT_TRUE(S_ISLNK(Stat("dangling").st_mode) && S_ISLNK(Stat("to-dangling").st_mode))
      << "the links stay links";
  o = Run({Path("in.obj"), "-o", Path("loop-a"), "-q"});
  EXPECT_EQ(o.exitCode, 4) << Said(o);
  EXPECT_NE(o.err.find("it is a loop of symbolic links"), std::string::npos) << o.err;

  // Names up to the file system's limit of 255 bytes, in ASCII and in
  // two-byte characters (the temporary name is cut at a character).
  std::string e255;
  while (e255.size() < 254) e255 += "\xc3\xa9";
  e255 += "x";
  for (const std::string& name : {std::string(248, 'a'), std::string(255, 'b'), e255}) {
    o = Run({Path("in.obj"), "-o", Path(name), "-q"});
    ASSERT_EQ(o.exitCode, 0) << name.size() << " bytes\n" << Said(o);
    EXPECT_EQ(ReadFile(Path(name)), expected_);
    o = Run({Path("in.obj"), "-o", Path(name), "-q"});  // and replaced
    ASSERT_EQ(o.exitCode, 0) << name.size() << " bytes\n" << Said(o);
  }
  // The names made, and nothing hidden left (the sort order of ls varies).
  const std::string listing = Listing();
  EXPECT_EQ(Lines(listing).size(), 9u) << listing;
  EXPECT_EQ(("\n" + listing).find("\n."), std::string::npos) << listing;
}

}  // namespace
}  // namespace runner_test
