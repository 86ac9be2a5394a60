// Where -o and --report may write, tried as a hostile but realistic user
// would, through the real binary and a shell: destinations named as open
// descriptors are written through them and never replaced; a replaced file
// keeps its owner, group and mode; what would change more than a file's
// content is refused before any work; links, long names and a missing
// folder for the page. The cases that need an ordinary user run the runner
// as nobody (uid and gid 65534) through setpriv, from a copy that nobody can
// reach wherever the build folder lies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

  // Runs "$R" with rest (arguments and redirections) as nobody, without the
  // caller's groups, through setpriv.
  Outcome AsNobody(const std::string& rest) {
    if (!copy_) copy_ = std::make_unique<RunnerCopy>();
    EXPECT_FALSE(copy_->Runner().empty()) << "cannot copy the runner where nobody can reach it";
    return RunShell(dir_,
                    "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" +
                        std::to_string(kNobody) + " --clear-groups \"$R\" " + rest,
                    copy_->Runner());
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
  std::unique_ptr<RunnerCopy> copy_;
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
  Outcome o = AsNobody("in.obj -o home/mine.obj -q");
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
    const std::string rest = "missing.obj -o " + std::string(c.target);
    Outcome o = c.asNobody ? AsNobody(rest) : Shell("\"$R\" " + rest);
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

// chattr +a and +i forbid the rename that replaces a file, in the file and
// in its folder: found before any work, not after it.
TEST_F(RunnerDestination, AFileOrFolderMarkedAgainstChangeIsRefusedBeforeAnyWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mark files append-only or immutable";
  ASSERT_EQ(mkdir(Path("kept").c_str(), 0755), 0);
  WriteFile(Path("append.obj"), "old\n");
  WriteFile(Path("fixed.obj"), "old\n");
  struct Case {
    const char* mark;    // chattr's argument
    const char* marked;  // what is marked
    const char* target;  // what -o names
    const char* said;
  } cases[] = {
      {"+a", "append.obj", "append.obj", "cannot write 'append.obj': it is append-only"},
      {"+i", "fixed.obj", "fixed.obj", "cannot write 'fixed.obj': it is immutable"},
      {"+a", "kept", "kept/new.obj", "its folder 'kept' is append-only"},
  };
  for (const Case& c : cases) {
    Outcome marked = Shell(std::string("chattr ") + c.mark + " " + c.marked);
    if (marked.exitCode != 0) {
      std::printf("skipped %s: the file system of %s refuses chattr %s: %s", c.target,
                  dir_.c_str(), c.mark, marked.err.c_str());
      continue;
    }
    // The input does not exist: the refusal comes first.
    Outcome o = Shell(std::string("\"$R\" missing.obj -q -o ") + c.target);
    Shell(std::string("chattr -") + (c.mark + 1) + " " + c.marked);
    EXPECT_EQ(o.exitCode, 4) << c.target << "\n" << Said(o);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.target << "\n" << o.err;
  }
  EXPECT_EQ(ReadFile(Path("append.obj")), "old\n");
  EXPECT_EQ(ReadFile(Path("fixed.obj")), "old\n");
  EXPECT_EQ(Shell("ls -A kept").out, "") << "nothing made in the marked folder";
}

// The runner, its module and its page template are files like any other to
// the kernel; a destination that names one of them would break every later
// run, and is refused. Tried on a copy, so that a fault breaks only that.
TEST_F(RunnerDestination, TheRunnersOwnFilesAreNeverADestination) {
  RunnerCopy copy;
  ASSERT_FALSE(copy.Runner().empty()) << "cannot copy the runner";
  const std::string folder = copy.Folder();
  const bool page = Exists(folder + "/report-template.html");
  struct Case {
    std::string args;
    const char* said;
  } cases[] = {
      {"-o '" + folder + "/flatten-run'", "is the runner itself"},
      {"-o '" + folder + "/flatten.so'", "is the module the runner loads"},
      {"--module '" + folder + "/flatten.so' -o '" + folder + "/./flatten.so'",
       "is the module the runner loads"},
      {"--report '" + folder + "/report-template.html'", "is the runner's page template"},
  };
  for (const Case& c : cases) {
    if (!page && c.args.find("report-template") != std::string::npos) continue;
    const std::string before = ReadFile(folder + "/flatten.so");
    Outcome o = RunShell(dir_, "\"$R\" in.obj -q " + c.args, copy.Runner());
    EXPECT_EQ(o.exitCode, 2) << c.args << "\n" << Said(o);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.args << "\n" << o.err;
    EXPECT_EQ(ReadFile(folder + "/flatten.so"), before) << c.args;
  }
  // The copy still works, page and all.
  Outcome o = RunShell(dir_, "\"$R\" in.obj -q -o out.obj" + std::string(page ? " --report page.html" : ""),
                       copy.Runner());
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(ReadFile(Path("out.obj")), expected_);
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

// ------------------------------------------------------------ what a path is

TEST_F(RunnerDestination, TheSameObjectUnderAnotherNameIsRefusedBeforeAnyWork) {
  WriteFile(Path("mesh.obj"), "old mesh\n");
  ASSERT_EQ(link(Path("in.obj").c_str(), Path("hard.obj").c_str()), 0);
  ASSERT_EQ(symlink(".", Path("here").c_str()), 0);
  ASSERT_EQ(symlink("flat.obj", Path("to-new").c_str()), 0);    // dangling: what -o makes
  ASSERT_EQ(symlink("mesh.obj", Path("to-mesh").c_str()), 0);
  ASSERT_EQ(symlink("to-mesh", Path("to-to-mesh").c_str()), 0);
  struct Case {
    const char* line;
    const char* said;
  } cases[] = {
      // The input read from standard input is the file the page would replace.
      {"- -o flat.obj --report in.obj -q < in.obj",
       "--report 'in.obj' is the input standard input; the page needs a file of its own"},
      {"in.obj --report ./here/in.obj", "--report './here/in.obj' is the input 'in.obj'"},
      {"in.obj --report hard.obj", "--report 'hard.obj' is the input 'in.obj'"},
      {"- --report hard.obj < in.obj", "--report 'hard.obj' is the input standard input"},
      // The page over the mesh: a dangling link to the file -o creates, or
      // a chain of links to one it replaces, or a descriptor on it.
      {"in.obj -o flat.obj --report to-new",
       "--report 'to-new' is also the -o mesh 'flat.obj'; give the page a file of its own"},
      {"in.obj -o here/flat.obj --report flat.obj", "--report 'flat.obj' is also the -o mesh"},
      {"in.obj -o mesh.obj --report to-to-mesh", "--report 'to-to-mesh' is also the -o mesh"},
      {"in.obj -o to-mesh --report /dev/fd/6 6>>mesh.obj",
       "--report '/dev/fd/6' is also the -o mesh 'to-mesh'"},
      // The mesh written in place into the input.
      {"in.obj -o /dev/fd/5 5>>in.obj", "-o '/dev/fd/5' is the input 'in.obj', which it would "
                                         "write in place"},
      {"- -o /dev/stdin <>in.obj", "-o '/dev/stdin' is the input standard input"},
      {"hard.obj -o in.obj >>in.obj", "-o 'in.obj' is the input 'hard.obj'"},
      // The text or JSON report appended to the input (the JSON error too
      // stays out of it).
      {"in.obj >>in.obj", "standard output is the input 'in.obj': the text report would be "
                          "written into it"},
      {"hard.obj --json >>in.obj", "standard output is the input 'hard.obj': the JSON report"},
      {"- -o flat.obj <in.obj >>hard.obj", "standard output is the input standard input"},
  };
  for (const Case& c : cases) {
    Outcome o = Shell(std::string("\"$R\" ") + c.line);
    EXPECT_EQ(o.exitCode, 2) << c.line << "\n" << Said(o);
    EXPECT_NE(o.err.find(std::string("error: ") + c.said), std::string::npos)
        << c.line << "\n" << o.err;
    EXPECT_EQ(ReadFile(Path("in.obj")), kTwoNoisyQuads) << c.line;
    EXPECT_EQ(ReadFile(Path("mesh.obj")), "old mesh\n") << c.line;
    EXPECT_EQ(Listing(), "hard.obj\nhere\nin.obj\nmesh.obj\nto-mesh\nto-new\nto-to-mesh\n")
        << c.line << ": nothing made";
  }
  // The input replaced by the mesh through a rename stays allowed, however
  // it is named: it is read whole first.
  Outcome o = Shell("\"$R\" - -o ./here/hard.obj -q < in.obj");
  ASSERT_EQ(o.exitCode, 4) << Said(o);  // hard.obj has another link, in.obj
  o = Shell("\"$R\" - -o here/in.obj -q < here/in.obj && rm hard.obj");
  EXPECT_EQ(o.exitCode, 4) << Said(o);
  ASSERT_EQ(unlink(Path("hard.obj").c_str()), 0);
  o = Shell("\"$R\" - -o here/in.obj -q < in.obj");
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(ReadFile(Path("in.obj")), expected_);
}

TEST_F(RunnerDestination, ADescriptorItNamesIsCheckedBeforeTheRunnerOpensAnything) {
  // Before, a closed descriptor 3 was taken for the runner's own temporary
  // file, and the run failed after all the work.
  struct Case {
    const char* line;
    const char* said;
  } cases[] = {
      {"in.obj -o out.obj --report /dev/fd/3 3>&-",
       "cannot write '/dev/fd/3': descriptor 3 is not open"},
      {"in.obj -o /proc/self/fd/3 --report page.html 3>&-",
       "cannot write '/proc/self/fd/3': descriptor 3 is not open"},
      {"in.obj -o out.obj --report /dev/fd/4 4<in.obj",
       "cannot write '/dev/fd/4': descriptor 4 is open only for reading"},
  };
  for (const Case& c : cases) {
    Outcome o = Shell(std::string("\"$R\" ") + c.line);
    EXPECT_EQ(o.exitCode, 4) << c.line << "\n" << Said(o);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.line << "\n" << o.err;
    EXPECT_EQ(Listing(), "in.obj\n") << c.line << ": nothing made";
  }
}

TEST_F(RunnerDestination, AFileMountedOverItsNameIsRefusedBeforeAnyWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  WriteFile(Path("mesh.obj"), "old mesh\n");
  WriteFile(Path("other.obj"), "other\n");
  // As containers mount a single file: over itself, and another file over a name.
  for (const char* mount : {"mount --bind mesh.obj mesh.obj", "mount --bind other.obj mesh.obj"}) {
    Outcome m = Shell(mount);
    if (m.exitCode != 0) GTEST_SKIP() << "'" << mount << "' is not permitted here: " << m.err;
    for (const char* page : {"", " --report mesh.obj -o out.obj"}) {
      const std::string line = std::string("\"$R\" in.obj") + (*page ? page : " -o mesh.obj");
      Outcome o = Shell(line);
      EXPECT_EQ(o.exitCode, 4) << mount << ": " << line << "\n" << Said(o);
      EXPECT_NE(o.err.find("cannot write 'mesh.obj': it is a mount point"), std::string::npos)
          << mount << ": " << line << "\n" << o.err;
    }
    EXPECT_EQ(Shell("umount mesh.obj").exitCode, 0);
    EXPECT_EQ(ReadFile(Path("mesh.obj")), "old mesh\n") << mount;
    EXPECT_EQ(Listing(), "in.obj\nmesh.obj\nother.obj\n") << mount << ": nothing made";
  }
}

// ------------------------------------------------------------ other users

TEST_F(RunnerDestination, AStrangersLinkInASharedStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // /tmp as it is: a sticky folder open to all, of root; and one of nobody's.
  for (auto [folder, owner] : {std::pair{"shared", 0u}, std::pair{"nobodys", kNobody}}) {
    ASSERT_EQ(mkdir(Path(folder).c_str(), 01777), 0);
    ASSERT_EQ(chmod(Path(folder).c_str(), 01777), 0);
    ASSERT_EQ(chown(Path(folder).c_str(), owner, owner), 0);
  }
  ASSERT_EQ(mkdir(Path("home").c_str(), 0755), 0);
  ASSERT_EQ(chown(Path("home").c_str(), kNobody, kNobody), 0);
  MakeFile("notes.txt", "root's notes\n", 0, 0, 0666);
  MakeFile("home/notes.txt", "nobody's notes\n", kNobody, kNobody, 0666);
  auto plant = [&](const char* target, const char* link, uid_t owner) {
    ASSERT_EQ(symlink(target, Path(link).c_str()), 0) << link;
    ASSERT_EQ(lchown(Path(link).c_str(), owner, owner), 0) << link;
  };
  plant("../notes.txt", "shared/flat.obj", kNobody);           // a stranger's trap for root
  plant("flat.obj", "shared/via.obj", 0);                      // root's own link to it
  plant("../home/notes.txt", "shared/third.obj", kNobody - 1);  // a third user's, for nobody
  plant("../home/notes.txt", "shared/roots.obj", 0);           // the folder owner's
  plant("../notes.txt", "nobodys/own.obj", kNobody);           // the folder owner's
  plant("../home/notes.txt", "shared/mine.obj", kNobody);      // nobody's own link
  plant("..", "shared/up", kNobody);                           // a stranger's link to a folder
  struct Case {
    const char* args;
    bool asNobody;
    const char* said;  // empty: followed, and the target holds the mesh
    const char* target;
  } cases[] = {
      {"-o shared/flat.obj", false,
       "cannot write 'shared/flat.obj': 'shared/flat.obj' is a symbolic link of another user (uid "
       "65534) in the sticky folder 'shared' open to all; the runner does not follow such a link",
       "notes.txt"},
      {"-o shared/up/notes.txt", false,
       "cannot write 'shared/up/notes.txt': 'shared/up' is a symbolic link of another user",
       "notes.txt"},
      {"-o shared/via.obj", false,
       "cannot write 'shared/via.obj': 'shared/flat.obj' is a symbolic link of another user",
       "notes.txt"},
      {"-o out.obj --report shared/flat.obj", false,
       "cannot write 'shared/flat.obj': 'shared/flat.obj' is a symbolic link", "notes.txt"},
      {"-o shared/third.obj", true, "cannot write 'shared/third.obj': 'shared/third.obj' is a "
                                    "symbolic link of another user (uid 65533)", "home/notes.txt"},
      {"-o shared/roots.obj", true, "", "home/notes.txt"},
      {"-o nobodys/own.obj", false, "", "notes.txt"},
      {"-o shared/mine.obj", true, "", "home/notes.txt"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadFile(Path(c.target));
    const std::string rest = "in.obj -q " + std::string(c.args);
    Outcome o = c.asNobody ? AsNobody(rest) : Shell("\"$R\" " + rest);
    if (*c.said == '\0') {
      EXPECT_EQ(o.exitCode, 0) << c.args << "\n" << Said(o);
      EXPECT_EQ(ReadFile(Path(c.target)), expected_) << c.args;
      WriteFile(Path(c.target), before);
      continue;
    }
    EXPECT_EQ(o.exitCode, 4) << c.args << "\n" << Said(o);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.args << "\n" << o.err;
    EXPECT_EQ(ReadFile(Path(c.target)), before) << c.args;
    EXPECT_FALSE(Exists(Path("out.obj"))) << c.args;
  }
}

// The access ACL of path as getfacl shows it, or "" when it cannot.
std::string AclOf(const std::string& dir, const std::string& name) {
  Outcome o = RunShell(dir, "getfacl -cp '" + name + "'");
  return o.exitCode == 0 ? o.out : "";
}

TEST_F(RunnerDestination, AReplacedFileKeepsItsAclAndUserAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  if (Shell("command -v setfacl && command -v setfattr").exitCode != 0)
    GTEST_SKIP() << "setfacl and setfattr are not installed (Debian's acl and attr packages)";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("home").c_str(), 0755), 0);
  ASSERT_EQ(chown(Path("home").c_str(), kNobody, kNobody), 0);
  // root's 0600 file shared with nobody by its ACL alone: replaced, nobody
  // keeps the entry and the owning group gains nothing.
  MakeFile("shared.obj", "old\n", 0, 0, 0600);
  MakeFile("home/own.obj", "old\n", kNobody, kNobody, 0600);
  for (const char* name : {"shared.obj", "home/own.obj"}) {
    Outcome set = Shell(std::string("setfacl -m u:nobody:rw,g::-,o::- ") + name +
                        " && setfattr -n user.origin -v scan-7 " + name +
                        " && setfattr -n user.empty " + name);
    if (set.exitCode != 0)
      GTEST_SKIP() << "the file system of " << dir_ << " refuses ACLs or user attributes: "
                   << set.err;
  }
  // A file without an ACL in a folder whose default ACL would give nobody
  // access to new files: the replacement gets none.
  ASSERT_EQ(Shell("mkdir -p inherit && chmod 0755 inherit").exitCode, 0);
  MakeFile("inherit/plain.obj", "old\n", 0, 0, 0640);
  ASSERT_EQ(Shell("setfacl -d -m u:nobody:rwx inherit").exitCode, 0);
  struct Case {
    const char* name;
    bool asNobody;
  } cases[] = {{"shared.obj", false}, {"home/own.obj", true}, {"inherit/plain.obj", false}};
  for (const Case& c : cases) {
    const std::string acl = AclOf(dir_, c.name);
    const std::string attributes = Shell(std::string("getfattr -d ") + c.name).out;
    ASSERT_NE(acl, "") << c.name;
    const std::string rest = "in.obj -q -o " + std::string(c.name);
    Outcome o = c.asNobody ? AsNobody(rest) : Shell("\"$R\" " + rest);
    ASSERT_EQ(o.exitCode, 0) << c.name << "\n" << Said(o);
    EXPECT_EQ(ReadFile(Path(c.name)), expected_) << c.name;
    EXPECT_EQ(AclOf(dir_, c.name), acl) << c.name;
    EXPECT_EQ(Shell(std::string("getfattr -d ") + c.name).out, attributes) << c.name;
  }
  EXPECT_NE(AclOf(dir_, "shared.obj").find("user:nobody:rw-\ngroup::---\nmask::rw-\nother::---"),
            std::string::npos)
      << AclOf(dir_, "shared.obj");
  EXPECT_EQ(AclOf(dir_, "inherit/plain.obj").find("nobody"), std::string::npos)
      << AclOf(dir_, "inherit/plain.obj");
  EXPECT_NE(Shell("getfattr -d shared.obj").out.find("user.origin=\"scan-7\""), std::string::npos);
  // And nobody may still write root's file, as the ACL says.
  Outcome o = AsNobody("in.obj -q -o /dev/stdout >> shared.obj");
  EXPECT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_EQ(Shell("ls -A home inherit | grep '^\\.'").out, "") << "no temporary file left";
  EXPECT_EQ(("\n" + Listing()).find("\n."), std::string::npos) << Listing();
}

// ------------------------------------------------------------ large files

TEST_F(RunnerDestination, AFileOver2GiBIsExaminedAsAnyOther) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("home").c_str(), 0755), 0);
  ASSERT_EQ(chown(Path("home").c_str(), kNobody, kNobody), 0);
  const char* const names[] = {"home/log.txt", "home/readonly.obj", "home/linked.obj",
                               "home/users.obj"};
  for (const char* name : names) {
    // Sparse: 3 GiB of size, no blocks.
    if (truncate((Path(name).c_str()), 0) != 0) WriteFile(Path(name), "");
    if (truncate(Path(name).c_str(), off_t(3) << 30) != 0)
      GTEST_SKIP() << "the file system of " << dir_ << " makes no 3 GiB sparse file: "
                   << std::strerror(errno);
    ASSERT_EQ(chown(Path(name).c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(Path("home/readonly.obj").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Path("home/users.obj").c_str(), 0640), 0);
  ASSERT_EQ(link(Path("home/linked.obj").c_str(), Path("home/other-name.obj").c_str()), 0);
  struct Case {
    const char* rest;
    bool asNobody;
    const char* said;  // empty: done
  } cases[] = {
      {"in.obj -q -o home/readonly.obj", true, "cannot write 'home/readonly.obj': you may not "
                                               "write it (mode 0444"},
      {"in.obj -q -o home/linked.obj", false, "cannot write 'home/linked.obj': it has 1 other "
                                              "hard link;"},
      // Named while it is stdout: appended to, not replaced.
      {"in.obj -q -o home/log.txt >> home/log.txt", true, ""},
      {"in.obj -q -o home/users.obj", false, ""},
  };
  for (const Case& c : cases) {
    Outcome o = c.asNobody ? AsNobody(c.rest) : Shell(std::string("\"$R\" ") + c.rest);
    if (*c.said == '\0') {
      EXPECT_EQ(o.exitCode, 0) << c.rest << "\n" << Said(o);
    } else {
      EXPECT_EQ(o.exitCode, 4) << c.rest << "\n" << Said(o);
      EXPECT_NE(o.err.find(c.said), std::string::npos) << c.rest << "\n" << o.err;
    }
  }
  const off_t big = off_t(3) << 30;
  EXPECT_EQ(Stat("home/readonly.obj").st_size, big);
  EXPECT_EQ(Stat("home/linked.obj").st_size, big);
  EXPECT_EQ(Stat("home/log.txt").st_size, big + off_t(expected_.size())) << "appended";
  const int log = open(Path("home/log.txt").c_str(), O_RDONLY);
  ASSERT_GE(log, 0);
  std::string tail(expected_.size(), '\0');
  EXPECT_EQ(pread(log, tail.data(), tail.size(), big), ssize_t(tail.size()));
  close(log);
  EXPECT_EQ(tail, expected_);
  EXPECT_EQ(ReadFile(Path("home/users.obj")), expected_);
  EXPECT_EQ(Stat("home/users.obj").st_uid, kNobody);
  EXPECT_EQ(Stat("home/users.obj").st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace runner_test
