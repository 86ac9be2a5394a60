// Paths, the resource, parameter reads and registration capture: the
// services module tests read their results from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/plugin_record.h"
#include "hostsim/hostsim.h"
#include "hostsim/module_loader.h"
#include "tests/support/files.h"
#include "tests/support/stand_in_host_fixture.h"
#include "tests/support/system.h"

namespace {

using HostSimServices = test_support::StandInHostTest;

// Each table of cases is checked on this build's platform only. The test ends by requiring a
// balanced ledger and no violations, so a case whose text matches but which leaks or misuses a
// path still fails.
TEST_F(HostSimServices, PathParentAndJoin) {
  struct Case {
    const char* path;
    const char* parent;  // null: no parent
  };
#if defined(_WIN32)
  // The system's form: '\\' written, '/' read too, a drive root its own parent.
  const Case parents[] = {{"C:\\a\\b\\flatten.dll", "C:\\a\\b"}, {"C:\\a\\b\\", "C:\\a"},
                          {"C:\\x", "C:\\"}, {"C:\\", "C:\\"}, {"C:/a/b", "C:/a"}, {"/x", "/"},
                          {"a\\b", "a"}, {"flatten.dll", nullptr}, {"", nullptr}};
#else
  // A trailing separator is ignored: "/a/b/" has parent "/a". "/x" has the root as its parent. A
  // bare file name and the empty string have no parent.
  const Case parents[] = {{"/a/b/flatten.so", "/a/b"}, {"/a/b/", "/a"}, {"/x", "/"},
                          {"a/b", "a"}, {"flatten.so", nullptr}, {"", nullptr}};
#endif
  for (const Case& c : parents) {
    HostPath path;
    hostsim::HostConstructPath(&path, c.path);
    // PathParentOf leaves its argument alone and returns a new heap path, or null where the table
    // expects no parent.
    HostPath* parent = host.path->PathParentOf(&path);
    if (c.parent == nullptr) {
      EXPECT_EQ(parent, nullptr) << c.path;
    } else {
      ASSERT_NE(parent, nullptr) << c.path;
      EXPECT_EQ(hostsim::PathOf(parent), c.parent) << c.path;
      host.path->PathFree(parent);  // alone: the host's parent path
    }
    // The source path is destructed in both branches, so each case closes its own ledger entry.
    hostsim::HostDestructPath(&path);
  }
  // One PathJoin case: head and tail as given, and the text head must hold after the join.
  struct Join {
    const char* head;
    const char* tail;
    const char* joined;
  };
#if defined(_WIN32)
  const Join joins[] = {{"C:\\a", "res", "C:\\a\\res"}, {"C:\\a\\", "res", "C:\\a\\res"},
                        {"C:/a/", "\\res", "C:/a\\res"}, {"C:\\", "res", "C:\\res"},
                        {"", "res", "res"}, {"C:\\a", "", "C:\\a"},
                        {"C:\\a", "res\\icon.tif", "C:\\a\\res\\icon.tif"}};
#else
  // Exactly one separator ends up between the parts: "/a/" + "res" gives "/a/res", not "/a//res".
  // An empty head yields the tail alone. An empty tail leaves the head unchanged.
  const Join joins[] = {{"/a", "res", "/a/res"}, {"/a/", "res", "/a/res"},
                        {"/", "res", "/res"}, {"", "res", "res"}, {"/a", "", "/a"},
                        {"/a", "res/icon.tif", "/a/res/icon.tif"}};
#endif
  for (const Join& j : joins) {
    HostPath head, tail;
    hostsim::HostConstructPath(&tail, j.tail);
    hostsim::HostConstructPath(&head, j.head);
    // The result is written into head in place. Tail is only read, so both still need destructing
    // afterwards.
    host.path->PathJoin(&head, &tail);
    EXPECT_EQ(hostsim::PathOf(&head), j.joined) << j.head << " + " << j.tail;
    hostsim::HostDestructPath(&head);
    hostsim::HostDestructPath(&tail);
  }
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
  EXPECT_TRUE(hostsim::Violations().empty()) << hostsim::FirstViolation();
}

TEST_F(HostSimServices, HeapPathsMustBeDestructedBeforeFree) {
  HostPath* path = host.path->PathAlloc();
  ASSERT_NE(path, nullptr);
  host.path->PathConstruct(path);
  // The constructed heap path is still an open ledger entry at this point.
  EXPECT_FALSE(hostsim::LedgerBalanced());
  // The path is freed while still constructed. This counts as one violation, but the entry is
  // still closed, as the balanced ledger at the end shows.
  host.path->PathFree(path);
  EXPECT_EQ(hostsim::Violations().size(), 1u) << hostsim::FirstViolation();
  HostPath local;
  host.path->PathFree(&local);  // not from PathAlloc
  EXPECT_EQ(hostsim::Violations().size(), 2u);
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
}

// Gives each test a scratch folder with a res subfolder. LoadText writes res/strings.txt there and
// loads the folder, so ResourceLoad is handed the folder, not the file.
class HostSimResource : public HostSimServices {
 protected:
  void SetUp() override {
    HostSimServices::SetUp();
    // A folder of this process's own: another process may run this
    // fixture's other tests at the same time.
    folder = std::string(FLATTEN_BINARY_DIR) + "/hostsim-resource-test-" +
             std::to_string(test_support::ProcessId());
    std::error_code error;
    std::filesystem::create_directories(folder + "/res", error);
    ASSERT_FALSE(error) << folder << ": " << error.message();
  }
  // Removal runs innermost first because std::filesystem::remove deletes only empty directories.
  // Errors go into the error_code and are ignored, so a test that never wrote the file still
  // cleans up.
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove(folder + "/res/strings.txt", error);
    std::filesystem::remove(folder + "/res", error);
    std::filesystem::remove(folder, error);
    HostSimServices::TearDown();
  }
  // The path is destructed before the resource is returned, so a loaded resource has to work
  // without it.
  HostResource* LoadFrom(const std::string& where) {
    HostPath path;
    hostsim::HostConstructPath(&path, where);
    HostResource* resource = host.resource->ResourceLoad(&path);
    hostsim::HostDestructPath(&path);
    return resource;
  }
  HostResource* LoadText(const std::string& text) {
    test_support::WriteFile(folder + "/res/strings.txt", text);
    return LoadFrom(folder);
  }
  std::string folder;
};

TEST_F(HostSimResource, TheCommittedResourceNamesTheCommand) {
  HostResource* resource = LoadFrom(FLATTEN_MODULE_SOURCE_DIR);
  ASSERT_NE(resource, nullptr);
  // The load's recorded call carries the folder's path as its text.
  EXPECT_EQ(hostsim::Calls().back().text, FLATTEN_MODULE_SOURCE_DIR);
  const HostString* name = host.resource->ResourceString(resource, 10000);
  EXPECT_EQ(hostsim::TextOf(name), "Flatten Polygons");
  // An absent id is an empty host-owned text, never null.
  const HostString* absent = host.resource->ResourceString(resource, 10001);
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(host.text->TextHasContent(absent), 0);
  host.resource->ResourceFree(resource);
  // The strings die with the resource.
  EXPECT_FALSE(hostsim::IsLiveText(name));
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
  EXPECT_TRUE(hostsim::Violations().empty()) << hostsim::FirstViolation();
}

TEST_F(HostSimResource, MalformedOrMissingFilesFail) {
  using namespace std::string_literals;
  // Each rejected form: no space after the id, a non-numeric id, a duplicate id, a negative id, a
  // ten-digit id, and an embedded NUL. The s suffix keeps that NUL, which a plain literal would
  // cut off.
  for (const std::string& text : {"10000Flatten\n"s, "x 1\n"s, "10000 a\n10000 b\n"s, "-5 minus\n"s,
                                  "1234567890 too long\n"s, "1 a\0b\n"s}) {
    EXPECT_EQ(LoadText(text), nullptr) << text;
  }
  EXPECT_EQ(LoadFrom(folder + "/nowhere"), nullptr);
  // A balanced ledger here shows that failed loads leave nothing allocated behind.
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
}

TEST_F(HostSimResource, CommentsEmptyLinesAndEmptyStringsAreAccepted) {
  // The "#" line and the empty line are skipped, and the "\r" before "\n" is dropped. Id 7 keeps
  // the spaces inside its text, and id 8, with no text, maps to an empty string.
  HostResource* resource = LoadText("# texts\n\n7 seven words here\r\n8\n");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(hostsim::TextOf(host.resource->ResourceString(resource, 7)), "seven words here");
  EXPECT_EQ(hostsim::TextOf(host.resource->ResourceString(resource, 8)), "");
  host.resource->ResourceFree(resource);
  // Only the second free is reported, giving exactly one violation.
  host.resource->ResourceFree(resource);  // twice
  EXPECT_EQ(hostsim::Violations().size(), 1u);
}

class HostSimParameters : public HostSimServices {
 protected:
  using Construct = void (*)(ParameterId*);
  using SetLevel = void (*)(ParameterId*, const ParameterLevel*);
  // Copies out the pointer stored at cell n's offset in the simulated library table. memcpy avoids
  // assuming the offset is pointer-aligned.
  void* Cell(int n) {
    void* cell;
    std::memcpy(&cell, reinterpret_cast<const char*>(hostsim::LibraryTableAddress()) +
                           LibraryCellPosition(n), sizeof cell);
    return cell;
  }
  // The module's read, step by step, with the library's cells.
  int32_t Read(hostsim::SimDocument* document, int32_t number, bool setLevel, int32_t* ok) {
    ParameterId id;
    std::memset(&id, 0, sizeof id);
    reinterpret_cast<Construct>(Cell(21))(&id);
    ParameterLevel level{number, 0, 0};
    if (setLevel) reinterpret_cast<SetLevel>(Cell(23))(&id, &level);
    HostValue value{0, 0};
    *ok = host.node->GetParameter(document, &id, &value, 0);
    reinterpret_cast<Construct>(Cell(22))(&id);
    int32_t result = host.value->ValueAsInteger(&value);
    host.value->ValueClear(&value);
    return result;
  }
};

TEST_F(HostSimParameters, ReadsNeedAConstructedIdSetToALevel) {
  hostsim::SimDocument* document = hostsim::NewDocument();
  document->parameters[1019] = 7;
  document->parameters[5] = -3;
  // Id 5 holds -3 but is marked unreadable, so the read fails and yields 0, not -3.
  document->unreadable.insert(5);
  int32_t ok = 0;
  EXPECT_EQ(Read(document, 1019, true, &ok), 7);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Read(document, 1019, false, &ok), 0);  // constructed, never set
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Read(document, 5, true, &ok), 0);  // unreadable
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Read(document, 6, true, &ok), 0);  // absent
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(hostsim::Violations().empty()) << hostsim::FirstViolation();
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();

  // A zeroed id that was never passed through cell 21 counts as unbuilt, however many times it is
  // used.
  ParameterId unbuilt;
  std::memset(&unbuilt, 0, sizeof unbuilt);
  HostValue value{0, 0};
  EXPECT_EQ(host.node->GetParameter(document, &unbuilt, &value, 0), 0);
  // A value that is not {0, 0} adds its own violation. Together with the two unbuilt-id uses, that
  // makes three.
  HostValue dirty{3, 99};
  EXPECT_EQ(host.node->GetParameter(document, &unbuilt, &dirty, 0), 0);
  EXPECT_EQ(hostsim::Violations().size(), 3u);  // unbuilt id twice, dirty value once
}

TEST_F(HostSimParameters, FilledValuesMustBeCleared) {
  hostsim::SimDocument* document = hostsim::NewDocument();
  document->parameters[1] = 1;
  ParameterId id;
  reinterpret_cast<Construct>(Cell(21))(&id);
  ParameterLevel level{1, 0, 0};
  reinterpret_cast<SetLevel>(Cell(23))(&id, &level);
  HostValue value{0, 0};
  ASSERT_EQ(host.node->GetParameter(document, &id, &value, 0), 1);
  reinterpret_cast<Construct>(Cell(22))(&id);
  // While the filled value is uncleared, the ledger report names it as an open "filled value".
  EXPECT_NE(hostsim::LedgerReport().find("filled value"), std::string::npos);
  host.value->ValueClear(&value);
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
}

TEST_F(HostSimParameters, LibraryLookupAndSwitches) {
  // The lookup must match both numbers: changing the first to 1000468 or the second to 27 finds
  // nothing.
  HostPluginHandle* library = host.general->FindPlugin(1000467, 28);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(host.general->FindPlugin(1000468, 28), nullptr);
  EXPECT_EQ(host.general->FindPlugin(1000467, 27), nullptr);
  int32_t header = 0, size = 0;
  void* table = nullptr;
  ASSERT_EQ(host.general->LibraryTableOf(library, &header, &size, &table), 1);
  EXPECT_EQ(table, hostsim::LibraryTableAddress());
  // With 8-byte pointers this is 8 + 24 * 8 = 200.
  EXPECT_EQ(size, int32_t(8 + 24 * sizeof(void*)));
  EXPECT_EQ(static_cast<LibraryTable*>(table)->declaredSize, size);
  // The declared size is cut to end where cell 22 starts, and cell 21 is emptied. Both changes are
  // visible through the same table address.
  hostsim::SetLibraryDeclaredSize(int32_t(LibraryCellPosition(22)));
  hostsim::SetLibraryCell(21, nullptr);
  EXPECT_EQ(static_cast<LibraryTable*>(table)->declaredSize, int32_t(LibraryCellPosition(22)));
  EXPECT_EQ(Cell(21), nullptr);
  hostsim::SetLibraryPresent(false);
  EXPECT_EQ(host.general->FindPlugin(1000467, 28), nullptr);
  // Reset brings back cell 21 and the library's presence.
  hostsim::Reset();
  EXPECT_NE(Cell(21), nullptr);
  EXPECT_NE(host.general->FindPlugin(1000467, 28), nullptr);
}

TEST_F(HostSimServices, RegistrationKeepsCopiesOfWhatItNeeds) {
  HostString name, help;
  host.text->TextConstruct(&name);
  host.text->TextSetAscii(&name, "Flatten Polygons", -1, 0);
  host.text->TextConstruct(&help);
  host.text->TextSetAscii(&help, "help text", -1, 0);
  HostBitmap* icon = host.image->ImageAlloc();
  HostPath file;
  hostsim::HostConstructPath(&file, FLATTEN_MODULE_SOURCE_DIR "/res/icon.tif");
  ASSERT_EQ(host.image->ImageLoad(icon, &file, -1, 0), 1);
  hostsim::HostDestructPath(&file);
  CommandPluginRecord record{};
  int command = 0;
  record.command = &command;
  record.help = &help;
  record.icon = icon;
  // 1022021 is the id that comes back in the captured registration.
  ASSERT_EQ(host.general->RegisterPlugin(11000, 7, 1022021, &name, &record, sizeof record), 1);
  // The module frees its own texts and bitmap right after.
  host.text->TextDestruct(&name);
  host.text->TextDestruct(&help);
  host.image->ImageFree(icon);
  ASSERT_EQ(hostsim::RegisteredPlugins().size(), 1u);
  const hostsim::RegisteredPlugin& plugin = hostsim::RegisteredPlugins()[0];
  EXPECT_EQ(plugin.name, "Flatten Polygons");
  EXPECT_EQ(plugin.help, "help text");
  EXPECT_EQ(plugin.id, 1022021);
  EXPECT_EQ(plugin.recordSize, int32_t(sizeof record));
  EXPECT_TRUE(plugin.iconLoaded);
  EXPECT_EQ(plugin.iconWidth, 32);
  EXPECT_EQ(static_cast<void*>(plugin.Record().command), static_cast<void*>(&command));
  // The three calls after RegisterPlugin are two TextDestructs and one ImageFree, so the fourth
  // call from the end is the registration, and its text is the name.
  EXPECT_EQ(hostsim::Calls()[hostsim::Calls().size() - 4].text, "Flatten Polygons");
  EXPECT_TRUE(hostsim::Violations().empty()) << hostsim::FirstViolation();
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
}

TEST(HostSimLoader, LoadsTheModuleAndReportsFailures) {
  hostsim::LoadedModule module;
  EXPECT_FALSE(module.Open(FLATTEN_BINARY_DIR "/no-such-module.so"));
  // The error text names the file that failed to open.
  EXPECT_NE(module.Error().find("no-such-module.so"), std::string::npos) << module.Error();
  ASSERT_TRUE(module.Open(FLATTEN_MODULE_PATH)) << module.Error();
  EXPECT_NE(module.Main(), nullptr);
  EXPECT_EQ(module.Symbol("Module.hostTable"), nullptr);  // only tarvik_main is exported
  EXPECT_TRUE(module.Close()) << module.Error();
  EXPECT_FALSE(module.IsOpen());
}

}  // namespace
