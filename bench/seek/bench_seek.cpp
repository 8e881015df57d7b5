// Seek latency: from the request to the first block of sound at the new
// place (Seek, then the engine's render of the next 512 frames, the audio
// callback's work), against what a user would otherwise do to hear that
// piece from a place: open the same file again and play it from its start
// (Open, Play, the first 512 frames). Both run on the built-in synth with
// the engine driven by hand, so neither side waits for a sound card.
//
// Two pieces: a dense 10-minute General MIDI file (16 channels, a note on
// each every eighth of a second, an expression change on each every 20 ms:
// about 1,050 events a second) and a piece of 24 hours (two channels, a note
// every half second and a controller every second). Runs go in pairs, seek
// then open, each seek to another place (spread over the piece, its end
// included). Both sides are checked: the position after the block is the
// target's (or the start's) plus the block, and sound comes within a
// quarter of a second.
//
// The same to a MIDI port (RunPort below).
//
// Usage: bench_seek SOUNDFONT PAIRS. Prints, per piece and output, "seek
// MS..." and "open MS..." lines for bench/pairs.sh.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MidiFile.h"
#include "platform/media/SmfWriter.h"
#include "tests/platform/media/JackFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = media::Engine::kSampleRate;
constexpr int kBlock = 512;

// 480 ticks a quarter at 120 beats per minute: 960 ticks a second.
std::vector<std::uint8_t> Dense(int seconds) {
  std::vector<media::SmfTrack> tracks(16);
  tracks[0].Tempo(0, 500000);
  for (int ch = 0; ch < 16; ++ch) {
    media::SmfTrack& t = tracks[static_cast<std::size_t>(ch)];
    const auto c = static_cast<std::uint8_t>(ch);
    t.Event(0, {static_cast<std::uint8_t>(0xC0 | c), static_cast<std::uint8_t>(ch * 7 % 128)});
    t.Event(0, {static_cast<std::uint8_t>(0xB0 | c), 7, 90});
    // Every 120 ticks (1/8 s) a note of 96 ticks, with expression changes
    // every ~19 ticks (20 ms) in between.
    for (int i = 0; i < seconds * 8; ++i) {
      const auto key = static_cast<std::uint8_t>(36 + (i * 7 + ch * 5) % 48);
      t.Event(0, {static_cast<std::uint8_t>(0x90 | c), key, 80});
      std::uint32_t used = 0;
      for (int k = 0; k < 6; ++k) {
        t.Event(19, {static_cast<std::uint8_t>(0xB0 | c), 11, static_cast<std::uint8_t>(64 + (i + k) % 64)});
        used += 19;
        if (k == 4) {
          t.Event(96 - used, {static_cast<std::uint8_t>(0x80 | c), key, 0});
          used = 96;
        }
      }
      t.Event(120 - used, {static_cast<std::uint8_t>(0xB0 | c), 1, static_cast<std::uint8_t>(i % 128)});
    }
    t.End();
  }
  return media::WriteSmf(1, 480, tracks);
}

std::vector<std::uint8_t> Day() {
  media::SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0xC1, 48});
  for (int s = 0; s < 24 * 3600 - 1; ++s) {
    const auto key = static_cast<std::uint8_t>(48 + s % 24);
    t.Event(s == 0 ? 0 : 240, {0x90, key, 90}).Event(0, {0x91, static_cast<std::uint8_t>(key + 7), 70});
    t.Event(240, {0x80, key, 0}).Event(0, {0x81, static_cast<std::uint8_t>(key + 7), 0});
    t.Event(240, {0x90, static_cast<std::uint8_t>(key + 4), 90})
        .Event(0, {0xB0, 11, static_cast<std::uint8_t>(s % 128)});
    t.Event(240, {0x80, static_cast<std::uint8_t>(key + 4), 0});
  }
  return media::WriteSmf(0, 480, {t.End(960)});
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Renders up to a quarter of a second; whether any of it sounds.
bool SoundsSoon(media::Engine& engine) {
  std::vector<float> buf(2 * kBlock);
  for (int i = 0; i < kRate / 4 / kBlock; ++i) {
    engine.Render(buf.data(), kBlock);
    for (float v : buf)
      if (std::fabs(v) > 1e-4f) return true;
  }
  return false;
}

// To a MIDI port (a JACK port of a private server, with a recording
// client): from the request to the arrival of the first note at the new
// place, against opening the file and playing it to the arrival of its first
// note. Both sides wait the reset's settle (50 ms) and one JACK period; the
// targets are whole seconds, where both pieces have a note due. Checked: the
// note that arrives is the piece's first note-on at or after the target.
int RunPort(const char* name, const std::string& path, int pairs) {
  const media::MidiSong song = media::LoadMidiFile(path);
  auto firstNoteFrom = [&](std::int64_t micros) -> std::vector<std::uint8_t> {
    for (const media::MidiEvent& e : song.events)
      if (e.micros >= micros && (e.status & 0xF0) == 0x90 && e.data2 > 0) return {e.status, e.data1, e.data2};
    return {};
  };
  media::testing::JackServer server;
  media::testing::JackRecorder recorder("seek");
  media::Engine engine(media::EngineOptions{"dummy", "", true}, nullptr);
  engine.SetOutputPort(recorder.PortName());
  engine.Open(path);
  // Waits for the first note-on arriving after `from`; its arrival and
  // bytes.
  auto firstNote = [&](std::size_t from) {
    for (int i = 0; i < 4000; ++i) {
      auto messages = recorder.Messages();
      for (std::size_t k = from; k < messages.size(); ++k)
        if ((messages[k].bytes[0] & 0xF0) == 0x90 && messages[k].bytes[2] > 0)
          return std::make_pair(messages[k].micros, messages[k].bytes);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::make_pair(std::int64_t{-1}, std::vector<std::uint8_t>{});
  };
  // The recorder's times are JACK's clock.
  auto nowMicros = [] { return static_cast<std::int64_t>(jack_get_time()); };
  const std::int64_t seconds = engine.Length() / kRate;
  std::vector<double> seeks, opens;
  int bad = 0;
  for (int i = 0; i < pairs; ++i) {
    const std::int64_t target = 1 + (seconds - 2) * ((i * 7) % pairs) / pairs;
    engine.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t from = recorder.Messages().size();
    std::int64_t t0 = nowMicros();
    engine.Seek(target * kRate);
    auto [at, bytes] = firstNote(from);
    seeks.push_back(static_cast<double>(at - t0) / 1000);
    if (at < 0 || bytes != firstNoteFrom(target * 1000000)) {
      std::fprintf(stderr, "%s port: seek to %lld s: not its note\n", name, static_cast<long long>(target));
      ++bad;
    }
    engine.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    from = recorder.Messages().size();
    t0 = nowMicros();
    engine.Open(path);
    engine.Play();
    std::tie(at, bytes) = firstNote(from);
    opens.push_back(static_cast<double>(at - t0) / 1000);
    if (at < 0 || bytes != firstNoteFrom(0)) {
      std::fprintf(stderr, "%s port: open: not its first note\n", name);
      ++bad;
    }
  }
  std::printf("%s-port seek", name);
  for (double v : seeks) std::printf(" %.3f", v);
  std::printf("\n%s-port open", name);
  for (double v : opens) std::printf(" %.3f", v);
  std::printf("\n");
  return bad;
}

int Run(const char* name, const std::string& path, const std::string& font, int pairs) {
  media::Engine engine(media::EngineOptions{"", font, false}, nullptr);
  engine.Open(path);  // the synth loads once, outside the pairs
  std::vector<float> buf(2 * kBlock);
  const std::int64_t length = engine.Length();
  std::printf("%s: %lld s, %s\n", name, static_cast<long long>(length / kRate),
              (std::to_string(media::LoadMidiFile(path).events.size()) + " events").c_str());
  std::vector<double> seeks, opens;
  int bad = 0;
  for (int i = 0; i < pairs; ++i) {
    // Spread over the piece, the order mixed, the last pair at the very end.
    const std::int64_t target = i == pairs - 1 ? length : length * ((i * 7) % pairs) / pairs;
    engine.Play();
    auto t0 = Clock::now();
    engine.Seek(target);
    engine.Render(buf.data(), kBlock);
    auto t1 = Clock::now();
    seeks.push_back(Ms(t1 - t0));
    const bool atEnd = target >= length;
    if (!atEnd && (engine.Position() != target + kBlock || !SoundsSoon(engine))) {
      std::fprintf(stderr, "%s: seek to %lld: position %lld or no sound\n", name,
                   static_cast<long long>(target), static_cast<long long>(engine.Position()));
      ++bad;
    }

    t0 = Clock::now();
    engine.Open(path);
    engine.Play();
    engine.Render(buf.data(), kBlock);
    t1 = Clock::now();
    opens.push_back(Ms(t1 - t0));
    if (engine.Position() != kBlock || !SoundsSoon(engine)) {
      std::fprintf(stderr, "%s: open: position %lld or no sound\n", name,
                   static_cast<long long>(engine.Position()));
      ++bad;
    }
  }
  std::printf("%s seek", name);
  for (double v : seeks) std::printf(" %.3f", v);
  std::printf("\n%s open", name);
  for (double v : opens) std::printf(" %.3f", v);
  std::printf("\n");
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_seek SOUNDFONT PAIRS\n");
    return 2;
  }
  const std::string font = argv[1];
  const int pairs = std::max(2, std::atoi(argv[2]));
  const std::string dir = "/tmp/orvella_bench_seek_" + std::to_string(::getpid());
  std::string dense = dir + "_dense.mid", day = dir + "_day.mid";
  auto write = [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write(dense, Dense(600));
  write(day, Day());
  int bad = 0;
  try {
    bad += Run("dense", dense, font, pairs);
    bad += Run("day", day, font, pairs);
    bad += RunPort("dense", dense, pairs);
    bad += RunPort("day", day, pairs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_seek: %s\n", e.what());
    bad = 1;
  }
  std::remove(dense.c_str());
  std::remove(day.c_str());
  return bad == 0 ? 0 : 1;
}
