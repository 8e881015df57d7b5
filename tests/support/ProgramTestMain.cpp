// The main of the tests of the program's windows: each process takes a
// program folder of its own (ProgramFolder.h) before its first test.
#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"
#include "tests/support/TestReset.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::UseProgramFolderOfOwn();
  testing_support::InstallPlatformReset();
  return RUN_ALL_TESTS();
}
