#include "tests/support/TestReset.h"

#include <gtest/gtest.h>

#include "platform/win/Context.h"

namespace testing_support {

namespace {

// Runs before the test's fixture is made, so the fixture's window server and
// forms are the test's own.
class PlatformReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override { win::Context::Current().ResetForTests(); }
};

}  // namespace

void InstallPlatformReset() { testing::UnitTest::GetInstance()->listeners().Append(new PlatformReset); }

}  // namespace testing_support
