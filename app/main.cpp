// The program's entry: reads the command line, puts the window model on the
// desktop, then runs the program.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Umain.h"
#include "platform/qt/DesktopServer.h"
#include "platform/qt/MediaControls.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/SessionEnd.h"
#include "platform/qt/SingleInstance.h"
#include "platform/win/Paths.h"

int main(int argc, char** argv) {
  const app::CommandLine line = app::ParseCommandLine(argc, argv);
  switch (line.action) {
    case app::CommandLine::Action::kRun: break;
    case app::CommandLine::Action::kHelp: std::fputs(app::UsageText().c_str(), stdout); return 0;
    case app::CommandLine::Action::kVersion: std::fputs(app::VersionText().c_str(), stdout); return 0;
    case app::CommandLine::Action::kUsageError:
      std::fprintf(stderr, "orvella: %s\nTry 'orvella --help' for more information.\n", line.error.c_str());
      return app::kExitUsage;
  }
  // Without a display Qt would end the process with an abort.
  auto display = std::make_unique<qtserver::DisplayCheck>(line.toolkit);
  if (!display->Problem().empty()) {
    std::fprintf(stderr, "orvella: %s\n", display->Problem().c_str());
    return 1;
  }
  // Qt sees its own options only: a file named like one of them stays a file.
  // The arguments outlive the server (Qt keeps them).
  std::vector<std::string> toolkitArgs = line.toolkit;
  std::vector<char*> qtArgv = {argv[0]};
  for (std::string& arg : toolkitArgs) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArgv.size()) - 1;
  std::unique_ptr<win::WindowServer> server = qtserver::MakeDesktopServer(qtArgc, qtArgv.data());
  display.reset();  // Qt has its own connection now
  // The files, made absolute against the folder the program started in, so
  // that a running program they are handed to finds them.
  std::vector<std::string> files;
  for (const std::string& file : line.files) files.push_back(win::ExpandFileName(file));
  switch (qtserver::StartInstance(files, [] { return MainWindowHandle(); })) {
    case qtserver::InstanceStart::kRun: break;
    case qtserver::InstanceStart::kHandedOver: return 0;
    case qtserver::InstanceStart::kFailed: return 1;
  }
  qtserver::StartMediaControls(&MainWindowNowPlaying(), [] { return MainWindowHandle(); });
  qtserver::EndOnSignalsAndSessionEnd();
  qtserver::ArmDisplayLoss([] {
    SaveMainWindowPlacement();
    SaveMainWindowPlaylist();
    EmptyWorkFolderAtTheEnd();
  });
  int code = OrvellaMain();
  // Ended by a signal or the session with an error nobody could be shown
  // (it went to standard error): the end is a failure.
  if (code == 0 && qtserver::UnshownErrors() > 0) code = 1;
  qtserver::EndMediaControls();
  qtserver::DisarmDisplayLoss();
  qtserver::EndInstance();
  win::SetWindowServer(nullptr);
  return code;
}
