// The program's command line: its own options, the desktop toolkit's
// options (handed on to Qt) and the files to open.
//
//   orvella [OPTION]... [FILE]...
//
//   -h, --help      the usage, on standard output
//   -V, --version   the program's name and version
//   --              what follows is files, even a name that starts with "-"
//
// Qt's options for every program (-platform NAME, -display NAME, -style NAME,
// -reverse, ...), with one or two leading dashes, are kept for Qt. Any other
// argument that starts with "-" (but "-" alone) is a usage error, so that a
// mistyped option is not opened as a file.
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::vector<std::string> files;    // as given; empty arguments are dropped
  std::vector<std::string> toolkit;  // Qt's options, each with its value
  std::string error;                 // kUsageError: what was wrong
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage and the version line, each ending with a line break.
std::string UsageText();
std::string VersionText();

// Exit statuses: a usage error is 2, as Linux programs have it.
inline constexpr int kExitUsage = 2;

}  // namespace app
