/*
 * Sorts the argument vector into files to open, options to hand on to Qt, or a reason not to run.
 * One left-to-right pass fills a CommandLine, and help, version or an error returns at once, so
 * the first of them decides the action and later arguments go unread. Nothing is printed here; the
 * texts are returned as strings.
 */
#include "app/CommandLine.h"

#include <array>
#include <string_view>

#ifndef ORVELLA_VERSION
// A build's own definition must be a string literal, since VersionText joins it to its neighbours
// at compile time.
#define ORVELLA_VERSION "unknown"
#endif

namespace app {

namespace {

struct ToolkitOption {
  std::string_view name;
  bool takesValue;
};

// The options QGuiApplication and QApplication take from every program's
// command line (X11's among them).
constexpr std::array<ToolkitOption, 20> kToolkitOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
}};

// Whether `arg` is one of them (with one dash or two); `takesValue` tells
// whether the next argument is its value. "-style=NAME" and
// "-stylesheet=FILE" carry theirs.
bool IsToolkitOption(std::string_view arg, bool& takesValue) {
  // Needs a leading dash, which the caller has checked; "-sync" and "--sync" both become "sync".
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  for (const ToolkitOption& option : kToolkitOptions) {
    takesValue = option.takesValue;
    if (arg == option.name) return true;
  }
  // The loop leaves the last entry's flag behind. The joined forms below carry their value, so the
  // next argument must not be consumed; "-platform=NAME" matches neither form and is a usage
  // error.
  takesValue = false;
  return arg.starts_with("style=") || arg.starts_with("stylesheet=");
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Must precede the read of arg[0].
    if (arg.empty()) continue;
    if (onlyFiles || arg[0] != '-' || arg == "-") {
      line.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (arg == "-V" || arg == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    bool takesValue = false;
    if (!IsToolkitOption(arg, takesValue)) {
      line.action = CommandLine::Action::kUsageError;
      line.error = "unknown option " + std::string(arg);
      return line;
    }
    line.toolkit.emplace_back(arg);
    if (!takesValue) continue;
    if (i + 1 >= argc) {
      line.action = CommandLine::Action::kUsageError;
      line.error = "option " + std::string(arg) + " needs a value";
      return line;
    }
    // The value is taken unexamined and skipped by the increment: "-title --help" stores both
    // strings and shows no help.
    line.toolkit.emplace_back(argv[++i]);
  }
  return line;
}

std::string UsageText() {
  return "Usage: orvella [OPTION]... [FILE]...\n"
         "Play MIDI and WAV files, and folders and archives (LZH, ZIP, ...) of them, in one small window.\n"
         "Files given while orvella runs go to its window.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "  --             take every later argument as a file, even one starting with \"-\"\n"
         "\n"
         "Qt's own options (-platform, -display, -style, ...) are passed on to Qt.\n"
         "Exit status: 0 when ended normally, 1 when it could not start, 2 on a wrong option.\n"
         "See orvella(1).\n";
}

std::string VersionText() { return "orvella " ORVELLA_VERSION "\n"; }

}  // namespace app
