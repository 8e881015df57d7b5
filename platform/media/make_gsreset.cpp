// Writes GSReset.mid: a format 0 file whose one track holds the GS reset
// System Exclusive message at its start and ends a quarter second later,
// the time a GS module takes to come back from the reset.
#include <cstdio>

#include "platform/media/SmfWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_gsreset OUTPUT\n");
    return 2;
  }
  media::SmfTrack track;
  track.Tempo(0, 500000).SysEx(0, media::GsResetBody()).End(240);
  auto bytes = media::WriteSmf(0, 480, {track});
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
