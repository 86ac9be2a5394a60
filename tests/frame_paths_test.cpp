// The frame's helpers called directly: the path operations on caller
// storage, the module folder query, resource texts and the release switch.
#include <string>
#include <vector>

#include "frame/paths.h"
#include "frame/resource.h"
#include "host/constants.h"
#include "host/host.h"
#include "host/module_state.h"
#include "tests/support/call_log.h"
#include "tests/support/linked_module_fixture.h"
#include "tests/support/module_folder.h"

namespace {

using hostsim::Op;
using test_support::LinkedModuleTest;
using test_support::P;

// A path the host constructs for the test; the module only reads it.
class HostMadePath {
 public:
  // The constructor and destructor pair the host's own construct and destruct calls, so the path
  // lives exactly as long as this object.
  explicit HostMadePath(const std::string& text) { hostsim::HostConstructPath(&path_, text); }
  ~HostMadePath() { hostsim::HostDestructPath(&path_); }
  HostPath* get() { return &path_; }

 private:
  // Storage owned by this object; get() hands out its address, which the tests compare with logged
  // call arguments.
  HostPath path_;
};

using FramePaths = LinkedModuleTest;

// Each frame operation constructs into the caller's storage and returns that same pointer, so the
// op log shows one PathConstruct per result.
TEST_F(FramePaths, PathOperationsConstructTheCallersStorage) {
  HostMadePath first("/opt/modules");
  HostMadePath second("res");
  HostString text;
  hostsim::HostConstructText(&text, "res/icon.tif");

  HostPath fromText, copy, joined;
  EXPECT_EQ(PathFromText(&fromText, &text), &fromText);
  EXPECT_EQ(PathCopyOf(&copy, first.get()), &copy);
  EXPECT_EQ(PathConcat(&joined, first.get(), second.get()), &joined);
  EXPECT_EQ(hostsim::PathOf(&fromText), "res/icon.tif");
  EXPECT_EQ(hostsim::PathOf(&copy), "/opt/modules");
  EXPECT_EQ(hostsim::PathOf(&joined), test_support::HostJoined({"/opt/modules", "res"}));
  EXPECT_EQ(hostsim::PathOf(first.get()), "/opt/modules") << "the source is left alone";

  // PathConcat copies the first path into the new storage and then joins the second onto it,
  // instead of joining into a source.
  const std::vector<Op> expected = {Op::PathConstruct, Op::PathSetText,  // from text
                                    Op::PathConstruct, Op::PathCopy,     // copy
                                    Op::PathConstruct, Op::PathCopy, Op::PathJoin};
  ASSERT_EQ(hostsim::OpSequence(), expected) << "seen: " << hostsim::OpSequenceText();
  const std::vector<hostsim::Call>& calls = hostsim::Calls();
  // Indices follow the expected sequence: 1 is the set-text, 3 and 5 the copies, 6 the join.
  // Copies take the source first; set-text and join take the destination first.
  EXPECT_EQ(calls[1].args, (std::vector<intptr_t>{P(&fromText), P(&text)}));
  EXPECT_EQ(calls[3].args, (std::vector<intptr_t>{P(first.get()), P(&copy)}));
  EXPECT_EQ(calls[5].args, (std::vector<intptr_t>{P(first.get()), P(&joined)}));
  EXPECT_EQ(calls[6].args, (std::vector<intptr_t>{P(&joined), P(second.get())}));

  // The test owns these three results, so it ends them through the host table before reading the
  // ledger.
  for (HostPath* path : {&fromText, &copy, &joined}) Host().path->PathDestruct(path);
  hostsim::HostDestructText(&text);
  EXPECT_EQ(hostsim::LedgerReport(), "");
}

TEST_F(FramePaths, ModuleFolderIsTheParentOfTheModulePath) {
  struct Case {
    const char* name;
    // When this is null, the case leaves Module.pluginFolder null, so the host is never asked for
    // a parent.
    const char* modulePath;  // null: no Module.pluginFolder
    std::string folder;
    size_t parentQueries, parentFrees;
  };
  // In "no parent known" the host reports no parent, so there is nothing to free and the folder
  // stays empty.
  const Case cases[] = {{"no module path", nullptr, "", 0, 0},
                        {"absolute path", "/opt/modules/flatten.so", "/opt/modules", 1, 1},
                        {"file in the root", "/flatten.so", "/", 1, 1},
                        {"no parent known", "flatten.so", "", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset each pass so CountOf starts from zero for every case.
    hostsim::Reset();
    HostPath pluginFolder;
    if (c.modulePath != nullptr) hostsim::HostConstructPath(&pluginFolder, c.modulePath);
    // ModuleFolder reads this global; it is set back to null at the end of each pass, before the
    // loop-local path is destructed.
    Module.pluginFolder = c.modulePath != nullptr ? &pluginFolder : nullptr;

    HostPath folder;
    EXPECT_EQ(ModuleFolder(&folder), &folder);
    EXPECT_EQ(hostsim::PathOf(&folder), c.folder);
    EXPECT_EQ(hostsim::CountOf(Op::PathParentOf), c.parentQueries);
    EXPECT_EQ(hostsim::CountOf(Op::PathFree), c.parentFrees);
    Host().path->PathDestruct(&folder);
    EXPECT_EQ(hostsim::LedgerReport(), "") << "the local path and the parent are ended";

    Module.pluginFolder = nullptr;
    if (c.modulePath != nullptr) hostsim::HostDestructPath(&pluginFolder);
  }
}

TEST_F(FramePaths, ResourceTextFallsBackToTheDefaultText) {
  // With no resource handle set, ResourceText returns the host's DefaultText pointer itself,
  // making no call.
  hostsim::SetDefaultText("fallback");
  EXPECT_EQ(ResourceText(kCommandNameStringId), Host().text->DefaultText);
  EXPECT_EQ(hostsim::OpSequenceText(), "") << "the default text is read, not called";

  // The folder is the text before the last '/': "/opt/modules/flatten.so" gives "/opt/modules".
  std::string modulePath = FLATTEN_MODULE_PATH;
  HostMadePath folder(modulePath.substr(0, modulePath.rfind('/')));
  HostResource* resource = Host().resource->ResourceLoad(folder.get());
  ASSERT_NE(resource, nullptr) << "no resource beside " << modulePath;
  // The handle is placed directly, bypassing LoadResource; clearing the log leaves only the
  // lookup's calls.
  Module.resource.resourceHandle = resource;
  hostsim::ClearCalls();

  const HostString* name = ResourceText(kCommandNameStringId);
  ASSERT_EQ(hostsim::OpSequenceText(), "ResourceString");
  EXPECT_EQ(hostsim::Calls()[0].args,
            (std::vector<intptr_t>{P(resource), intptr_t{kCommandNameStringId}}));
  // The frame passes the host's pointer through, so a direct lookup of the same id yields the same
  // pointer.
  EXPECT_EQ(name, Host().resource->ResourceString(resource, kCommandNameStringId));
  EXPECT_NE(hostsim::TextOf(name), "") << "string 10000 names the command";

  ReleaseResource();
  EXPECT_EQ(Module.resource.resourceHandle, nullptr);
  EXPECT_EQ(hostsim::LedgerReport(), "");
}

// loadAttempted outlives a release, so a later LoadResource reports failure without asking the
// host, though it keeps a folder again; the final release frees that folder.
TEST_F(FramePaths, ReleaseFreesOnceAndRemembersTheAttempt) {
  HostMadePath modulePath(FLATTEN_MODULE_PATH);
  Module.pluginFolder = modulePath.get();
  ASSERT_TRUE(LoadResource());
  ASSERT_NE(Module.resource.loadFolder, nullptr);
  hostsim::ClearCalls();

  ReleaseResource();
  // The resource goes first, then the kept folder is destructed and its storage freed.
  EXPECT_EQ(hostsim::OpSequenceText(), "ResourceFree PathDestruct PathFree");
  EXPECT_EQ(Module.resource.loadAttempted, 1) << "the attempt stays remembered";
  ReleaseResource();
  // The log is not cleared, so unchanged text shows the second release added no calls.
  EXPECT_EQ(hostsim::OpSequenceText(), "ResourceFree PathDestruct PathFree")
      << "a second release does nothing";
  EXPECT_FALSE(LoadResource()) << "a load after a release reports the lost handle";
  EXPECT_EQ(hostsim::CountOf(Op::ResourceLoad), 0u);
  EXPECT_NE(Module.resource.loadFolder, nullptr) << "but keeps its folder again first";

  ReleaseResource();
  // Cleared because modulePath ends with this scope.
  Module.pluginFolder = nullptr;
  EXPECT_EQ(hostsim::LedgerReport(), "");
}

}  // namespace
