// The command line: the program's options, Qt's options kept for Qt, files
// (also after "--"), and the usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace app {
namespace {

using Action = CommandLine::Action;
using Args = std::vector<std::string>;

// Puts a program name in front, so the first entry of `args` lands at argv[1]. The pointers borrow
// the strings of `args`, which outlive the call, and no null pointer closes the array, so the
// count alone marks its end.
CommandLine Parse(const Args& args) {
  std::vector<const char*> argv = {"orvella"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OptionsToolkitOptionsAndFiles) {
  struct Row {
    Args args;
    Action action;
    Args files;
    Args toolkit;
  };
  // Empty arguments vanish from the files, while a lone "-" is one. Toolkit options keep their
  // spelling and order; "-style" takes the next argument as its value, so "a.mid" after it is no
  // file, whereas "-style=fusion" already carries its own.
  const Row rows[] = {
      {{}, Action::kRun, {}, {}},
      {{"a.mid", "dir/b.lzh"}, Action::kRun, {"a.mid", "dir/b.lzh"}, {}},
      {{"--help"}, Action::kHelp, {}, {}},
      {{"a.mid", "-h"}, Action::kHelp, {"a.mid"}, {}},
      {{"--version"}, Action::kVersion, {}, {}},
      {{"-V", "--help"}, Action::kVersion, {}, {}},  // the first one counts
      // After "--" everything is a file, an option's name too.
      {{"--", "--help", "-x.mid", "-platform"}, Action::kRun, {"--help", "-x.mid", "-platform"}, {}},
      {{"a.mid", "--", "--", "b.mid"}, Action::kRun, {"a.mid", "--", "b.mid"}, {}},
      {{"-"}, Action::kRun, {"-"}, {}},
      {{"", "a.mid", ""}, Action::kRun, {"a.mid"}, {}},
      // Qt's options with their values, wherever they stand.
      {{"-platform", "offscreen", "a.mid", "--display", ":1", "-reverse"},
       Action::kRun,
       {"a.mid"},
       {"-platform", "offscreen", "--display", ":1", "-reverse"}},
      {{"-style=fusion", "-style", "a.mid"}, Action::kRun, {}, {"-style=fusion", "-style", "a.mid"}},
  };
  for (const Row& row : rows) {
    const CommandLine line = Parse(row.args);
    // The printed arguments name the failing row, and EXPECT lets the remaining rows run.
    const std::string name = ::testing::PrintToString(row.args);
    EXPECT_EQ(line.action, row.action) << name;
    EXPECT_EQ(line.files, row.files) << name;
    EXPECT_EQ(line.toolkit, row.toolkit) << name;
    EXPECT_TRUE(line.error.empty()) << name << ": " << line.error;
  }
}

TEST(CommandLine, UnknownOptionsAndMissingValuesAreUsageErrors) {
  struct Row {
    Args args;
    std::string error;
  };
  // Options match in full: "-help" with one dash and "-reversed", which merely begins with
  // "-reverse", are both unknown. A toolkit option that stands last has no argument left for its
  // value, and the message repeats it as typed.
  const Row rows[] = {
      {{"-x"}, "unknown option -x"},
      {{"a.mid", "--hlep"}, "unknown option --hlep"},
      {{"-help"}, "unknown option -help"},
      {{"---help"}, "unknown option ---help"},
      {{"-reversed"}, "unknown option -reversed"},
      {{"-platform"}, "option -platform needs a value"},
      {{"a.mid", "--display"}, "option --display needs a value"},
  };
  for (const Row& row : rows) {
    const CommandLine line = Parse(row.args);
    // The expected message serves as the row's label here, since it differs in each row.
    EXPECT_EQ(line.action, Action::kUsageError) << row.error;
    EXPECT_EQ(line.error, row.error);
  }
}

}  // namespace
}  // namespace app
