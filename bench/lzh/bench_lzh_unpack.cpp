// Unpacks one LZH archive through UNLHA32.DLL, loaded from the program's
// folder as the program loads it, with the program's command line.
//   bench_lzh_unpack ARCHIVE DESTINATION/
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/archivers/ArchiverApi.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE DESTINATION/\n", argv[0]);
    return 2;
  }
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("./x");
  dir = dir.substr(0, dir.rfind('/') + 1);
  void* lib = dlopen((dir + "UNLHA32.DLL").c_str(), RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto unlha = reinterpret_cast<ARCHIVER_COMMAND_PROC>(dlsym(lib, "Unlha"));
  std::string line = std::string("x -+ -x1  \"") + argv[1] + "\" \"" + argv[2] + "\" ";
  std::vector<char> output(8192);
  int code = unlha(0, line.c_str(), output.data(), static_cast<uint32_t>(output.size()));
  if (code != ARCHIVER_OK) std::fprintf(stderr, "code %d\n%s\n", code, output.data());
  return code == ARCHIVER_OK ? 0 : 1;
}
