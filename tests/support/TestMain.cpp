// The main of every test executable without a main of its own.
#include <gtest/gtest.h>

#include "tests/support/TestReset.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::InstallPlatformReset();
  return RUN_ALL_TESTS();
}
