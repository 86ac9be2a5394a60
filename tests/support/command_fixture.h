// The module as the host runs it, for tests of the command: loaded, started,
// its resource loaded and its command registered.
#pragma once

#include <gtest/gtest.h>

#include "hostsim/hostsim.h"
#include "hostsim/session.h"

namespace test_support {

// TearDown releases the command, ends and unloads the module, and requires
// a balanced ledger without misuse.
class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture() : session_(FLATTEN_MODULE_PATH) {}

  void SetUp() override {
    hostsim::Reset();
    ASSERT_TRUE(session_.StartUp()) << "module did not start: " << session_.Error();
    ASSERT_NE(nullptr, session_.Registered()) << "no command registered";
    document_ = hostsim::NewDocument();
  }

  void TearDown() override {
    session_.ShutDown();
    EXPECT_EQ("", hostsim::FirstViolation());
    EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
    hostsim::Reset();
  }

  // Makes object the active one and runs the command on the document, with
  // the call log holding this run only.
  int32_t Run(hostsim::SimObject* object) {
    document_->active = object;
    hostsim::ClearCalls();
    return session_.Execute(document_);
  }

  hostabi_CommandPluginRecord Record() const { return session_.Registered()->Record(); }

  hostsim::Session session_;
  hostsim::SimDocument* document_ = nullptr;
};

}  // namespace test_support
