// The Recomposer benchmark: what a song costs the player over a MIDI file.
//
//   bench_recomposer FONT [PAIRS [song|midi]]
//
// Writes a 64 KiB RCP song (18 tracks of notes, controllers, loops and
// same-measure references) and the standard MIDI file converted from it, then
// times, alternately (A B A B ...), opening each in the engine (no device)
// and rendering its first second: A converts the song while opening, B only
// reads the MIDI file. The SoundFont is loaded once before, so that both
// sides pay only for their piece. Prints each pair, the medians and their
// ratio (target at most 1.0), and the load average before and after.
// Given "song" or "midi", it opens only that side PAIRS times: for counting
// one side's instructions (callgrind), the difference of two such runs
// being the cost of the opens alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace {

using namespace media::testing;

// About 64 KiB of song: per track a bar of sixteenths repeated through
// loops, bars referring back to earlier ones, controllers and program
// changes, on 18 tracks.
std::vector<std::uint8_t> Song() {
  SongRecipe s;
  s.title = "Benchmark song";
  for (int track = 0; track < 18; ++track) {
    SongTrack t;
    t.channel = static_cast<std::uint8_t>(track % 16);
    t.keyShift = track == 9 ? 0x80 : 0;
    t.events.push_back(Cmd(0xEC, 0, static_cast<unsigned>(track * 7 % 128)));
    t.events.push_back(Cmd(0xEB, 0, 7, 100));
    int measureStart = -1;
    for (int bar = 0; t.events.size() < 900; ++bar) {
      if (bar % 4 == 3 && measureStart >= 0) {
        t.events.push_back(SameMeasure(measureStart));
        continue;
      }
      if (bar % 8 == 0) t.events.push_back(LoopStart());
      measureStart = static_cast<int>(t.events.size());
      for (int n = 0; n < 16; ++n) {
        std::uint8_t key = static_cast<std::uint8_t>(36 + (track * 5 + bar * 3 + n * 7) % 48);
        t.events.push_back(Note(key, 12, n % 4 == 0 ? 24 : 10, static_cast<unsigned>(60 + (n * 13) % 60)));
        if (n % 8 == 4) t.events.push_back(Cmd(0xEB, 0, 11, static_cast<unsigned>(64 + n)));
      }
      t.events.push_back(MeasureEnd());
      if (bar % 8 == 2) t.events.push_back(LoopEnd(2));
    }
    t.events.push_back(End());
    s.tracks.push_back(t);
  }
  return WriteSong(s);
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Opens `path` and renders one second; returns the milliseconds that took.
double OpenAndRenderOneSecond(media::Engine& engine, const std::string& path) {
  std::vector<float> buffer(2 * 512);
  const auto start = std::chrono::steady_clock::now();
  engine.Open(path);
  engine.Play();
  for (int frames = 0; frames < media::Engine::kSampleRate; frames += 512) engine.Render(buffer.data(), 512);
  const auto end = std::chrono::steady_clock::now();
  engine.Close();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_recomposer FONT [PAIRS]\n");
    return 2;
  }
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_recomposer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string rcp = (dir / "song.rcp").string(), mid = (dir / "song.mid").string();
  const std::vector<std::uint8_t> song = Song();
  Write(rcp, song);
  Write(mid, media::rcp::WriteSmf(media::ConvertRecomposerSong(song, "")));
  std::printf("song: %zu bytes (RCP), MIDI file: %ju bytes\n", song.size(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(mid)));
  std::printf("load average before: %s\n", LoadAverage().c_str());

  media::Engine engine(media::EngineOptions{"", argv[1], false}, nullptr);
  OpenAndRenderOneSecond(engine, mid);  // loads the SoundFont
  if (argc > 3) {
    const std::string side = argv[3];
    if (side != "song" && side != "midi") {
      std::fprintf(stderr, "bench_recomposer: the side is song or midi, not %s\n", side.c_str());
      return 2;
    }
    std::vector<double> t;
    for (int i = 0; i < pairs; ++i) t.push_back(OpenAndRenderOneSecond(engine, side == "song" ? rcp : mid));
    std::printf("%s only: %d opens, median %.2f ms\n", side.c_str(), pairs, Median(t));
    if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
    return 0;
  }
  std::vector<double> a, b;
  for (int i = 0; i < pairs; ++i) {
    a.push_back(OpenAndRenderOneSecond(engine, rcp));
    b.push_back(OpenAndRenderOneSecond(engine, mid));
    std::printf("  pair %2d: song %.2f ms, MIDI file %.2f ms\n", i + 1, a.back(), b.back());
  }
  const double ma = Median(a), mb = Median(b);
  std::printf("median: song converted + first second %.2f ms, MIDI file + first second %.2f ms\n", ma, mb);
  const double ratio = ma / mb;
  std::printf("ratio: %.3f (target <= 1.0: %s)\n", ratio, ratio <= 1.0 ? "met" : "missed");
  std::printf("load average after: %s\n", LoadAverage().c_str());
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
  return 0;
}
