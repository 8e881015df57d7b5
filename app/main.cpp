// The program's entry: puts the window model on the desktop, then runs the
// program.
#include <memory>
#include <string>
#include <vector>

#include "app/Umain.h"
#include "platform/qt/DesktopServer.h"
#include "platform/qt/SessionEnd.h"
#include "platform/qt/SingleInstance.h"
#include "platform/win/Paths.h"

namespace {

// The files of the command line (what the desktop's toolkit did not take as
// its own options), made absolute against the folder the program started in.
std::vector<std::string> CommandLineFiles(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') files.push_back(win::ExpandFileName(argv[i]));
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<win::WindowServer> server = qtserver::MakeDesktopServer(argc, argv);
  const std::vector<std::string> files = CommandLineFiles(argc, argv);
  switch (qtserver::StartInstance(files, [] { return MainWindowHandle(); })) {
    case qtserver::InstanceStart::kRun: break;
    case qtserver::InstanceStart::kHandedOver: return 0;
    case qtserver::InstanceStart::kFailed: return 1;
  }
  qtserver::EndOnSignalsAndSessionEnd();
  qtserver::ArmDisplayLoss([] { SaveMainWindowPlacement(); });
  const int code = OrvellaMain();
  qtserver::DisarmDisplayLoss();
  qtserver::EndInstance();
  win::SetWindowServer(nullptr);
  return code;
}
