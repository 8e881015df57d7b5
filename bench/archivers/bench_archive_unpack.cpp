// Two jobs for the archive benchmark:
//   bench_archive_unpack generate FOLDER         writes about 50 MB of
//       MIDI-like files (standard MIDI files of random note events) in
//       ten subfolders, the same bytes on every run
//   bench_archive_unpack small FOLDER N          writes N small files of
//       1 KB each (MIDI-like bytes), 100 to a folder
//   bench_archive_unpack zip|tgz ARCHIVE DEST/   unpacks through UNZIP32.DLL
//       or tar32.dll, loaded from the program's folder, with the program's
//       command line
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/archivers/ArchiverApi.h"

namespace {

// A standard MIDI file of one track: note on/off pairs with small random
// deltas, notes and velocities, as a piece of music is.
std::string Song(uint32_t seed, std::size_t events) {
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  std::string track;
  for (std::size_t i = 0; i < events; ++i) {
    uint8_t channel = static_cast<uint8_t>(next() % 4);
    uint8_t note = static_cast<uint8_t>(48 + next() % 24);
    track += static_cast<char>(next() % 8 == 0 ? 0x60 : 0);  // delta
    track += static_cast<char>(0x90 | channel);
    track += static_cast<char>(note);
    track += static_cast<char>(64 + next() % 32);
    track += static_cast<char>(0x30 + next() % 16);
    track += static_cast<char>(0x80 | channel);
    track += static_cast<char>(note);
    track += static_cast<char>(0);
  }
  track += std::string("\0\xff\x2f\0", 4);
  std::string file("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk", 18);
  uint32_t n = static_cast<uint32_t>(track.size());
  file += static_cast<char>(n >> 24);
  file += static_cast<char>(n >> 16);
  file += static_cast<char>(n >> 8);
  file += static_cast<char>(n);
  return file + track;
}

int Generate(const std::string& folder) {
  mkdir(folder.c_str(), 0755);
  std::size_t total = 0;
  for (int i = 0; total < 50u * 1000 * 1000; ++i) {
    std::string sub = folder + "/album" + std::to_string(i % 10);
    mkdir(sub.c_str(), 0755);
    std::string song = Song(static_cast<uint32_t>(i + 1), 10000 + (i * 7919) % 20000);
    std::string path = sub + "/song" + std::to_string(i) + ".mid";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(song.data(), 1, song.size(), f) != song.size()) return 1;
    std::fclose(f);
    total += song.size();
  }
  return 0;
}

int GenerateSmall(const std::string& folder, long count) {
  mkdir(folder.c_str(), 0755);
  for (long i = 0; i < count; ++i) {
    std::string sub = folder + "/set" + std::to_string(i / 100);
    if (i % 100 == 0) mkdir(sub.c_str(), 0755);
    std::string song = Song(static_cast<uint32_t>(i + 1), 200).substr(0, 1000);
    std::string path = sub + "/piece" + std::to_string(i) + ".mid";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(song.data(), 1, song.size(), f) != song.size()) return 1;
    std::fclose(f);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "generate") return Generate(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "small") return GenerateSmall(argv[2], std::atol(argv[3]));
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s generate FOLDER | small FOLDER N | zip|tgz ARCHIVE DEST/\n", argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("./x");
  dir = dir.substr(0, dir.rfind('/') + 1);
  bool zip = kind == "zip";
  void* lib = dlopen((dir + (zip ? "UNZIP32.DLL" : "tar32.dll")).c_str(), RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto command = reinterpret_cast<ARCHIVER_COMMAND_PROC>(dlsym(lib, zip ? "UnZip" : "Tar"));
  std::string line =
      zip ? std::string("-x  \"") + argv[2] + "\" \"" + argv[3] + "\" "
          : std::string("x --use-directory=1 -z  -f \"") + argv[2] + "\" -o \"" + argv[3] + "\" ";
  std::vector<char> output(8192);
  int code = command(0, line.c_str(), output.data(), static_cast<uint32_t>(output.size()));
  if (code != ARCHIVER_OK) std::fprintf(stderr, "code %d\n%s\n", code, output.data());
  return code == ARCHIVER_OK ? 0 : 1;
}
