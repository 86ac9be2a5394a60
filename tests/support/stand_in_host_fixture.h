// Tests of the stand-in host itself: it is reset before and after each
// test, and its table is at hand as host.
#pragma once

#include <gtest/gtest.h>

#include "hostsim/hostsim.h"

namespace test_support {

class StandInHostTest : public ::testing::Test {
 protected:
  void SetUp() override { hostsim::Reset(); }
  void TearDown() override { hostsim::Reset(); }
  HostTable& host = *hostsim::Table();
};

}  // namespace test_support
