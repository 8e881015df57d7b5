// Writes the reader's fixtures (SmfFixtures.h) into a folder, one file per
// row, as the MIDI fuzzer's seeds: make_midi_seeds tests/fuzz/midifile
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/platform/media/SmfFixtures.h"

namespace {

bool Write(const std::string& path, const media::fixtures::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  bool ok = true;
  for (const auto& row : media::fixtures::PlayableFixtures())
    ok &= Write(dir + "/" + row.name + ".mid", row.bytes);
  for (const auto& row : media::fixtures::RefusedFixtures())
    ok &= Write(dir + "/refused_" + row.name + ".mid", row.bytes);
  if (!ok) std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
