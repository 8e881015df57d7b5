// Runs the Qt server's tests on Qt's offscreen platform, with one
// QApplication for the process (gtest_discover_tests runs every test in a
// process of its own). Qt's own settings (the file dialog keeps its column
// widths and history there) go to a folder of the run, so that no test reads
// what an earlier run or the user left, and the user's are left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestReset.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("orvella_test_qt_config_" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  testing_support::InstallPlatformReset();
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(config);
  return result;
}
