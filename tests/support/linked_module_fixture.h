// Unit tests that call the module's sources directly (linked in from
// flatten_core). The module's globals live in the test process and are
// shared with other suites, so each test saves them, starts from the state
// of a freshly started module (host table set, nothing else) and restores
// them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "hostsim/hostsim.h"
#include "tests/support/module_state_scope.h"

namespace test_support {

class LinkedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostsim::Reset();
    state_.emplace(ModuleStateScope::WithTable(hostsim::Table()));
  }

  void TearDown() override {
    EXPECT_EQ(hostsim::FirstViolation(), "") << "host calls: " << hostsim::OpSequenceText();
    // The saved state comes back with its own list of standard-heap blocks:
    // a block still listed here would be lost with this test's list.
    for (const void* block : Module.fallbackBlocks)
      EXPECT_EQ(block, nullptr) << "a standard-heap block was not freed";
    state_.reset();
    hostsim::Reset();
  }

 private:
  std::optional<ModuleStateScope> state_;
};

}  // namespace test_support
