// Fuzzes the unpack path of the libarchive engine with a lowered budget.
// Besides crashes it stops on an escape: after each run the scratch folder
// must hold nothing but the destination folder.
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/OutputLog.h"
#include "platform/archivers/common/fuzz/FuzzInput.h"

namespace {

void RemoveTree(const std::string& root) {
  nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int type, FTW*) {
        return type == FTW_DP ? rmdir(path) : unlink(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// The run's scratch folder, removed when the run ends.
const std::string& Scratch() {
  static const std::string root = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orvella-fuzz-archive-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern + "/";
  }();
  static const bool removedAtExit = std::atexit([] { RemoveTree(Scratch()); }) == 0;
  (void)removedAtExit;
  return root;
}

}  // namespace

// libarchive answers some damaged headers by asking malloc for absurd sizes
// (a RAR 5 header once asked for 2^64 - 4 bytes); malloc returns null and
// libarchive reports the archive as damaged. Let the sanitizer's allocator
// return null too, as the program's does, instead of stopping the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  if (!input.Ok()) return 0;
  const std::string dest = Scratch() + "dest/";
  archiver::ParsedCommand command;
  command.command = "x";
  command.archive = input.Path();
  command.destination = dest;
  command.switches = {"--max-bytes=4000000", "--max-members=2000"};
  archiver::la::ExtractOptions options;
  options.keepPaths = size % 2 == 0;
  archiver::OutputLog log;
  archiver::la::Extract(input.Family(), command, options, log);
  RemoveTree(dest);
  if (DIR* dir = opendir(Scratch().c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") {
        std::fprintf(stderr, "written outside the destination: %s\n", name.c_str());
        abort();
      }
    }
    closedir(dir);
  }
  return 0;
}
