// Unit tests that call the module's sources directly (linked in from
// flatten_core). The module's globals live in the test process and are
// shared with other suites, so each test saves them, starts from the state
// of a freshly started module (host table set, nothing else) and restores
// them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frame/entry.h"
#include "frame/resource.h"
#include "host/extension_library.h"
#include "host/host.h"
#include "host/memory.h"
#include "hostsim/hostsim.h"
#include "tests/support/module_state_scope.h"

namespace host_access_test {

class LinkedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostsim::Reset();
    state_.emplace(ModuleStateScope::WithTable(hostsim::Table()));
  }

  void TearDown() override {
    EXPECT_EQ(hostsim::FirstViolation(), "") << "host calls: " << hostsim::OpSequenceText();
    state_.reset();
    hostsim::Reset();
  }

  static std::vector<hostsim::Call> CallsOf(hostsim::Op op) {
    std::vector<hostsim::Call> found;
    for (const hostsim::Call& call : hostsim::Calls())
      if (call.op == op) found.push_back(call);
    return found;
  }

  static intptr_t P(const void* pointer) { return reinterpret_cast<intptr_t>(pointer); }

 private:
  std::optional<ModuleStateScope> state_;
};

}  // namespace host_access_test
