#include "tests/support/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/win/Module.h"
#include "tests/support/TempFolder.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// What the program writes beside itself, and so never links in.
bool WrittenByTheProgram(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  return name.rfind("TEST", 0) == 0 || ext == ".ini" || ext == ".list";
}

TempFolder* own = nullptr;  // kept until exit

}  // namespace

std::string UseProgramFolderOfOwn() {
  if (own != nullptr) return win::GetModuleFileName(nullptr);
  const fs::path real = win::GetModuleFileName(nullptr);
  if (real.empty()) throw std::runtime_error("the test executable's path is unknown");
  own = new TempFolder();
  // One level down, so that the folders an installed program also searches
  // (../lib/orvella, ../share/orvella) lie inside the test's folder too.
  const std::string folder = own->Folder("bin");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(real.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (WrittenByTheProgram(name) || entry.is_directory(ec)) continue;
    own->Link("bin/" + name, entry.path().string());
  }
  if (ec) throw std::runtime_error("cannot list " + real.parent_path().string() + ": " + ec.message());
  const std::string program = folder + "/" + real.filename().string();
  win::SetProgramFileForTests(program);
  std::atexit([] {
    delete own;
    own = nullptr;
  });
  return program;
}

}  // namespace testing_support
