#pragma once
// A fresh, empty machine for each test: the test base class over
// FreshMachine (platform/testing/machine_folder.h).
#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"

namespace tqv::testing {

// Base class for tests that each get a fresh machine.
class MachineTest : public ::testing::Test {
 protected:
  FreshMachine machine_;
};

}  // namespace tqv::testing
