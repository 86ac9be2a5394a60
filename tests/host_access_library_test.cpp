// Extension library lookup (cache and declared-size test) and the integer
// parameter read built on library 1000467.
#include <climits>
#include <iterator>
#include <vector>

#include "host/constants.h"
#include "host/extension_library.h"
#include "host/module_state.h"
#include "tests/support/call_log.h"
#include "tests/support/linked_module_fixture.h"

namespace {

using hostsim::Op;
using test_support::LinkedModuleTest;
using test_support::P;

// The tests rely on the three cell positions lying in the order construct < destruct < set-level.
// Each position is passed to LibraryLookup and compared with the library's declared size.
const intptr_t kConstructAt = LibraryCellPosition(kParameterIdConstructCell);
const intptr_t kDestructAt = LibraryCellPosition(kParameterIdDestructCell);
const intptr_t kSetLevelAt = LibraryCellPosition(kParameterIdSetLevelCell);

// A shape of the stand-in host, armed after its reset.
struct HostShape {
  // Label given to SCOPED_TRACE so a failing case can be told apart.
  const char* name;
  // Runs after hostsim::Reset, because the reset would otherwise clear the faults and presence it
  // sets.
  void (*arm)();
};

// The ways the library cannot be reached at all.
const HostShape kLibraryUnreachable[] = {
    {"library absent", [] { hostsim::SetLibraryPresent(false); }},
    {"FindPlugin fails", [] { hostsim::FailOp(Op::FindPlugin, 1); }},
    {"LibraryTableOf fails", [] { hostsim::FailOp(Op::LibraryTableOf, 1); }},
};

// Casts away const so the result can be compared with LibraryLookup's result and used to seed a
// cache cell.
LibraryTable* Expected() { return const_cast<LibraryTable*>(hostsim::LibraryTableAddress()); }

using HostAccessLibrary = LinkedModuleTest;

// LibraryLookup fills the cache cell on its first successful find. After that, a filled cell
// answers for any position without any host call.
TEST_F(HostAccessLibrary, FirstFindIsCachedAndLaterLookupsAskNobody) {
  LibraryTable* cache = nullptr;
  // With an empty cache cell, the host is asked FindPlugin then LibraryTableOf, and the result is
  // stored into the cell.
  EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, kConstructAt, &cache), Expected());
  EXPECT_EQ(cache, Expected());
  ASSERT_EQ(hostsim::OpSequenceText(), "FindPlugin LibraryTableOf");
  EXPECT_EQ(hostsim::Calls()[0].args,
            (std::vector<intptr_t>{kParameterIdLibraryId, kPluginKindLibrary}));

  // Clears the log so the next sequence shows only what the cached lookup does.
  hostsim::ClearCalls();
  EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, kSetLevelAt, &cache), Expected());
  EXPECT_EQ(hostsim::OpSequenceText(), "") << "a cached table is not looked up again";

  // Without a cache cell every lookup asks the host.
  EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, kConstructAt, nullptr), Expected());
  // Each null-cache lookup makes its own FindPlugin call, so these two lookups give a count of 2.
  EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, kConstructAt, nullptr), Expected());
  EXPECT_EQ(hostsim::CountOf(Op::FindPlugin), 2u);
}

// The declared-size test applies both to tables from the host and to tables already in the cache.
TEST_F(HostAccessLibrary, DeclaredSizeBoundsEveryLookup) {
  struct Case {
    int32_t declared;
    intptr_t position;
    bool found;
  };
  // A position is found when it is at most the declared size. For example, declared kSetLevelAt -
  // 1 rejects kSetLevelAt but accepts the smaller kConstructAt. Declared 0 accepts position 0, and
  // -8 rejects it.
  const Case cases[] = {
      {int32_t(kSetLevelAt), kSetLevelAt, true},  // equal is accepted
      {int32_t(kSetLevelAt), kSetLevelAt + 1, false},
      {int32_t(kSetLevelAt) - 1, kSetLevelAt, false},
      {int32_t(kSetLevelAt) - 1, kConstructAt, true},
      {0, 0, true},
      {-8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "declared " << c.declared << ", position " << c.position);
    for (bool cached : {false, true}) {
      SCOPED_TRACE(cached ? "table from the cache" : "table from the host");
      // Resets the simulator for each pass so the declared size and the FindPlugin count start
      // fresh.
      hostsim::Reset();
      hostsim::SetLibraryDeclaredSize(c.declared);
      LibraryTable* cache = cached ? Expected() : nullptr;
      EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, c.position, &cache),
                c.found ? Expected() : nullptr);
      // The cache keeps the table whatever the size test said.
      EXPECT_EQ(cache, Expected());
      // A pre-filled cache skips the host entirely, even when the size test then rejects the
      // position.
      EXPECT_EQ(hostsim::CountOf(Op::FindPlugin), cached ? 0u : 1u);
    }
  }
}

TEST_F(HostAccessLibrary, FailedFindsLeaveTheCacheEmpty) {
  for (const HostShape& c : kLibraryUnreachable) {
    SCOPED_TRACE(c.name);
    hostsim::Reset();
    // Each unreachable shape makes only the first lookup fail, so the retry below can succeed.
    c.arm();
    LibraryTable* cache = nullptr;
    EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, kConstructAt, &cache), nullptr);
    EXPECT_EQ(cache, nullptr);
    // The next lookup asks again and finds the library.
    hostsim::SetLibraryPresent(true);
    EXPECT_EQ(LibraryLookup(kParameterIdLibraryId, kConstructAt, &cache), Expected());
    // The failed lookup left the cell empty, so the retry called FindPlugin again, for a total of
    // two.
    EXPECT_EQ(hostsim::CountOf(Op::FindPlugin), 2u);
  }
  // An unknown library is simply absent.
  hostsim::Reset();
  LibraryTable* cache = nullptr;
  // Library id 4242 is not one the simulator provides, so the lookup fails like an absent library.
  EXPECT_EQ(LibraryLookup(4242, kConstructAt, &cache), nullptr);
  EXPECT_EQ(cache, nullptr);
}

class HostAccessParameter : public LinkedModuleTest {
 protected:
  void SetUp() override {
    LinkedModuleTest::SetUp();
    document_ = hostsim::NewDocument();
    // Stores the value under the parameter number that Read uses by default.
    document_->parameters[kEnablingParameter] = kEnablingParameterValue;
  }
  int32_t Read(int32_t number = kEnablingParameter) {
    return ReadIntParameter(hostsim::AsHost(document_), number);
  }
  hostsim::SimDocument* document_ = nullptr;
};

TEST_F(HostAccessParameter, ReadBuildsReadsAndReleasesInOrder) {
  EXPECT_EQ(Read(), kEnablingParameterValue);
  const std::vector<Op> expected = {
      Op::FindPlugin,          Op::LibraryTableOf, Op::ParameterIdConstruct,
      Op::ParameterIdSetLevel, Op::GetParameter,   Op::ParameterIdDestruct,
      Op::ValueAsInteger,      Op::ValueClear};
  ASSERT_EQ(hostsim::OpSequence(), expected) << "seen: " << hostsim::OpSequenceText();
  const std::vector<hostsim::Call>& calls = hostsim::Calls();
  // The id comes from the construct call and the value cell from GetParameter. Every later call is
  // checked against these two handles.
  const intptr_t id = calls[2].args[0];
  const intptr_t value = calls[4].args[2];
  EXPECT_EQ(calls[3].args[0], id);
  EXPECT_EQ(calls[3].args[2], kEnablingParameter) << "the level names the parameter";
  // GetParameter receives the document, the id, the value cell and a trailing 0.
  EXPECT_EQ(calls[4].args, (std::vector<intptr_t>{P(document_), id, value, 0}));
  EXPECT_EQ(calls[5].args[0], id);
  EXPECT_EQ(calls[6].args[0], value);
  EXPECT_EQ(calls[7].args[0], value);
  EXPECT_EQ(hostsim::LedgerReport(), "");

  // Later reads use the cached library; any 32-bit value comes through.
  for (int32_t stored : {0, -5, INT32_MIN, INT32_MAX}) {
    hostsim::ClearCalls();
    document_->parameters[77] = stored;
    EXPECT_EQ(Read(77), stored);
    // The library table cached by the first Read serves every later read, so neither lookup op
    // appears again.
    EXPECT_EQ(hostsim::CountOf(Op::FindPlugin) + hostsim::CountOf(Op::LibraryTableOf), 0u);
  }
  EXPECT_EQ(hostsim::LedgerReport(), "");
}

TEST_F(HostAccessParameter, FailedReadYieldsZeroAndStillCleansUp) {
  struct Case {
    const char* name;
    int32_t number;
    bool failGet;
  };
  const Case cases[] = {{"GetParameter fails", kEnablingParameter, true},
                        {"no such parameter", 1020, false},
                        {"parameter unreadable", kEnablingParameter + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostsim::ClearCalls();
    // Parameter kEnablingParameter + 1 holds a value but is marked unreadable. Its read therefore
    // fails inside the host, not for lack of a value.
    document_->parameters[kEnablingParameter + 1] = 9;
    document_->unreadable.insert(kEnablingParameter + 1);
    // Aims the fault at the next GetParameter call. ClearFaults below keeps it from reaching the
    // following case.
    if (c.failGet) hostsim::FailOp(Op::GetParameter, hostsim::CountOf(Op::GetParameter) + 1);
    EXPECT_EQ(Read(c.number), 0);
    hostsim::ClearFaults();
    EXPECT_EQ(hostsim::CountOf(Op::GetParameter), 1u);
    EXPECT_EQ(hostsim::CountOf(Op::ParameterIdDestruct), 1u) << "the id is released";
    EXPECT_EQ(hostsim::CountOf(Op::ValueClear), 1u) << "the value is cleared";
    // On any failed get, the value is never converted, but the id is still destructed and the
    // value cleared.
    EXPECT_EQ(hostsim::CountOf(Op::ValueAsInteger), 0u);
    EXPECT_EQ(hostsim::LedgerReport(), "");
  }
}

TEST_F(HostAccessParameter, WithoutTheConstructCellTheHostIsNotAsked) {
  std::vector<HostShape> cases(std::begin(kLibraryUnreachable), std::end(kLibraryUnreachable));
  cases.push_back(
      {"construct cell empty", [] { hostsim::SetLibraryCell(kParameterIdConstructCell, nullptr); }});
  cases.push_back({"table ends before the construct cell",
                   [] { hostsim::SetLibraryDeclaredSize(int32_t(kConstructAt) - 1); }});
  for (const HostShape& c : cases) {
    SCOPED_TRACE(c.name);
    hostsim::Reset();
    // Drops the library cached by an earlier case so the armed shape is met by a real lookup.
    Module.parameterIdLibrary = nullptr;
    document_ = hostsim::NewDocument();
    document_->parameters[kEnablingParameter] = kEnablingParameterValue;
    c.arm();
    // Without a construct cell, Read returns 0 before building an id.
    EXPECT_EQ(Read(), 0);
    // The id stays unbuilt: it is neither read with, nor destructed, and
    // the value the module zeroed itself needs no clearing.
    for (Op op : {Op::ParameterIdConstruct, Op::GetParameter, Op::ParameterIdDestruct,
                  Op::ValueClear})
      EXPECT_EQ(hostsim::CountOf(op), 0u) << hostsim::OpName(op) << "; seen "
                                          << hostsim::OpSequenceText();
    EXPECT_EQ(hostsim::LedgerReport(), "");
  }
}

TEST_F(HostAccessParameter, ShortTableBuildsAnIdThatIsNeverSet) {
  struct Case {
    int32_t declared;
    bool levelSet, destructed;
  };
  // Follows the cell order: declared kDestructAt covers construct and destruct but not set-level.
  // The id is built and released but never named, so the read gives 0. One below kDestructAt
  // leaves the id unreleased.
  const Case cases[] = {
      {int32_t(kSetLevelAt), true, true},
      {int32_t(kSetLevelAt) - 1, false, true},
      {int32_t(kDestructAt), false, true},
      {int32_t(kDestructAt) - 1, false, false},
      {int32_t(kConstructAt), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "declared size " << c.declared);
    hostsim::Reset();
    Module.parameterIdLibrary = nullptr;
    document_ = hostsim::NewDocument();
    document_->parameters[kEnablingParameter] = kEnablingParameterValue;
    hostsim::SetLibraryDeclaredSize(c.declared);
    // An id that names no parameter reads nothing.
    EXPECT_EQ(Read(), c.levelSet ? kEnablingParameterValue : 0);
    EXPECT_EQ(hostsim::CountOf(Op::ParameterIdConstruct), 1u);
    EXPECT_EQ(hostsim::CountOf(Op::ParameterIdSetLevel), c.levelSet ? 1u : 0u);
    EXPECT_EQ(hostsim::CountOf(Op::GetParameter), 1u);
    EXPECT_EQ(hostsim::CountOf(Op::ParameterIdDestruct), c.destructed ? 1u : 0u);
    EXPECT_EQ(hostsim::CountOf(Op::ValueClear), 1u);
    // A missing destruct cell leaves the id to the host.
    EXPECT_EQ(hostsim::LiveParameterIdCount(), c.destructed ? 0u : 1u);
  }
}

// With no host table, Read returns 0 without making any host call.
TEST_F(HostAccessParameter, NoHostTableReadsZero) {
  Module.hostTable = nullptr;
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(hostsim::OpSequenceText(), "");
}

}  // namespace
