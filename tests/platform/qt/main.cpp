// Runs the Qt server's tests on Qt's offscreen platform, with one
// QApplication for the process (gtest_discover_tests runs every test in a
// process of its own).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/TestReset.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("WAYLAND_DISPLAY");
  testing::InitGoogleTest(&argc, argv);
  testing_support::InstallPlatformReset();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
