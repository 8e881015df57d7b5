#include "tests/support/TestReset.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/win/AppFolders.h"
#include "platform/win/Context.h"

namespace testing_support {

namespace {

// Runs before the test's fixture is made, so the fixture's window server and
// forms are the test's own. A play list that an earlier test's main window
// kept (beside the executable) is not brought back into this test's.
class PlatformReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override {
    win::Context::Current().ResetForTests();
    std::remove(win::SavedListFile().c_str());
  }
};

}  // namespace

void InstallPlatformReset() { testing::UnitTest::GetInstance()->listeners().Append(new PlatformReset); }

}  // namespace testing_support
