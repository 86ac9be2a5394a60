// A fresh copy of the built module per test, driven through tarvik_main as
// the host drives it. dlopen in SetUp and dlclose in TearDown give every test
// module globals that are all zero; the stand-in host is reset around each
// test, and a test ends with no misuse seen by the host.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/constants.h"
#include "hostsim/hostsim.h"
#include "hostsim/module_loader.h"
#include "tests/support/module_folder.h"

namespace test_support {

inline void* MessageId(intptr_t id) { return reinterpret_cast<void*>(id); }

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Module tests run in an empty folder, so that a resource looked up in
    // the empty folder path is never found by accident.
    folder_.emplace();
    ASSERT_TRUE(folder_->Entered()) << "cannot enter an empty folder";
    hostsim::Reset();
    ASSERT_TRUE(module_.Open(ModulePath())) << module_.Error();
  }

  void TearDown() override {
    if (module_.IsOpen()) {
      EXPECT_TRUE(module_.Close()) << module_.Error();
    }
    EXPECT_EQ(hostsim::FirstViolation(), "") << "host calls: " << hostsim::OpSequenceText();
    hostsim::Reset();
    folder_.reset();
  }

  int32_t Call(int32_t action, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr) {
    return module_.Main()(action, p1, p2, p3);
  }

  // kActionStart with the stand-in host's table and a host-made path holding
  // modulePath, ended right after the call as a host would: the module must
  // keep its own copy.
  int32_t StartWith(const std::string& modulePath, HostTable* table = hostsim::Table()) {
    HostPath path;
    hostsim::HostConstructPath(&path, modulePath);
    int32_t result = Call(kActionStart, table, nullptr, &path);
    hostsim::HostDestructPath(&path);
    return result;
  }
  int32_t Start() { return StartWith(ModulePath()); }
  int32_t Message(intptr_t id) { return Call(kActionMessage, MessageId(id)); }
  int32_t End() { return Call(kActionEnd); }

  // Runs the module's exit routine.
  void Unload() { ASSERT_TRUE(module_.Close()) << module_.Error(); }

  hostsim::LoadedModule module_;

 private:
  std::optional<EmptyWorkingFolder> folder_;
};

}  // namespace test_support
