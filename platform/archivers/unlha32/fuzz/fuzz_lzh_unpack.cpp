// Fuzzes the unpack command of UNLHA32.DLL with a lowered budget. Besides
// crashes it stops on an escape: after each run the scratch folder must hold
// nothing but the destination folder.
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/unlha32/fuzz/FuzzFile.h"

extern "C" int Unlha(ARC_HWND, const char*, char*, uint32_t);

namespace {

void RemoveTree(const std::string& root) {
  nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int type, FTW*) {
        return type == FTW_DP ? rmdir(path) : unlink(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

const std::string& Scratch() {
  static const std::string root = [] {
    static char pattern[4096];
    const char* tmp = getenv("TMPDIR");
    snprintf(pattern, sizeof pattern, "%s/orvella-fuzz-lzh-XXXXXX",
             tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    if (mkdtemp(pattern) == nullptr) abort();
    atexit([] { rmdir(pattern); });
    return std::string(pattern) + "/";
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  const std::string dest = Scratch() + "dest/";
  std::string line =
      "x -+ -x1 --max-bytes=4000000 --max-members=2000  \"" + file.Path() + "\" \"" + dest + "\" ";
  static char output[8192];
  Unlha(0, line.c_str(), output, sizeof output);
  RemoveTree(dest);
  // Only the destination may ever have been written.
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
