// The playback engine's side of the media benchmark.
//
//   bench_media fixture OUT.mid [SECONDS [REST]]
//                                           writes the long General MIDI piece,
//                                           SECONDS of music, then REST seconds
//                                           of silence before its end
//   bench_media render FONT IN.mid OUT.wav [FRAMES]
//                                           renders IN.mid as fast as it can
//                                           (no device) into a 16-bit WAV;
//                                           with FRAMES, exactly that many
//                                           frames: after the piece's end the
//                                           synth's sound goes on (its reverb
//                                           and the last releases), so that
//                                           both sides render the same length
//   bench_media hold FONT IN.mid            plays IN.mid on SDL's dummy
//                                           output to its end, as the player does
//   bench_media dense KIND BYTES OUT.mid    writes a MIDI file of about BYTES
//                                           of the densest events: KIND
//                                           "program" (2 bytes each: a delta
//                                           time and a program change in
//                                           running status), "notes" (3 bytes:
//                                           notes on and off in running status),
//                                           or "notes16" (the same over 16
//                                           tracks of a format 1 file)
//   bench_media first FONT IN.mid OUT       opens IN.mid and renders it as
//                                           raw 16-bit stereo into OUT (a
//                                           pipe) until a block with sound has
//                                           gone, then waits to be ended: the
//                                           first sound, as first_sound.py
//                                           times it
//   bench_media piece IN.mid                opens IN.mid as the player does
//                                           (read, seek index, piece
//                                           information); prints "file_bytes
//                                           events peak_kB held_kB": how far
//                                           the opening raised the process's
//                                           peak memory and what the piece
//                                           holds after it
//
// The script beside this file runs each under /usr/bin/time next to the
// fluidsynth program doing the same, and prints the ratios.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "platform/media/Piece.h"
#include "platform/media/Player.h"
#include "platform/media/SmfWriter.h"
#include "platform/media/Synth.h"

namespace {

// A piece in 4/4 at 132 bpm: a conductor track and eleven instrument tracks
// (strings, piano, bass, brass, pads, a lead and drums), dense enough that
// dozens of voices sound at once, as in a typical arranged GM file.
std::vector<std::uint8_t> LongPiece(int seconds, int rest) {
  const int tpq = 480;
  const int beats = seconds * 132 / 60;
  std::vector<media::SmfTrack> tracks(1);
  tracks[0].Tempo(0, 60000000 / 132).End(static_cast<std::uint32_t>((beats + rest * 132 / 60) * tpq));
  struct Part {
    int channel, program, octave, step, length, notes;
  };
  const Part parts[] = {{0, 48, 60, 960, 900, 3},  {1, 0, 60, 240, 200, 2},    {2, 33, 36, 480, 400, 1},
                        {3, 61, 60, 480, 300, 2},  {4, 89, 48, 1920, 1900, 3}, {5, 81, 72, 120, 100, 1},
                        {6, 25, 60, 240, 220, 2},  {7, 73, 72, 480, 450, 1},   {8, 11, 84, 240, 120, 1},
                        {10, 52, 60, 960, 950, 2}, {11, 5, 60, 480, 200, 2}};
  static const int chord[] = {0, 4, 7, 11};
  static const int roots[] = {0, 5, 7, 3, 8, 10, 2, 0};
  for (const Part& p : parts) {
    media::SmfTrack t;
    std::uint8_t ch = static_cast<std::uint8_t>(p.channel);
    t.Event(0, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(p.program)});
    t.Event(0, {static_cast<std::uint8_t>(0xB0 | ch), 7, 90});
    t.Event(0, {static_cast<std::uint8_t>(0xB0 | ch), 10, static_cast<std::uint8_t>(16 + p.channel * 9)});
    std::uint32_t rest = 0;
    for (int at = 0, i = 0; at + p.step <= beats * tpq; at += p.step, ++i) {
      int root = p.octave + roots[(at / 1920) % 8] + (i % 3 == 2 ? 12 : 0);
      for (int n = 0; n < p.notes; ++n)
        t.Event(n == 0 ? rest : 0,
                {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(root + chord[n]),
                 static_cast<std::uint8_t>(70 + i % 40)});
      for (int n = 0; n < p.notes; ++n)
        t.Event(n == 0 ? static_cast<std::uint32_t>(p.length) : 0,
                {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(root + chord[n]), 0});
      rest = static_cast<std::uint32_t>(p.step - p.length);
    }
    tracks.push_back(t.End());
  }
  media::SmfTrack drums;
  static const std::uint8_t kit[] = {36, 42, 38, 42, 36, 36, 38, 46};
  for (int i = 0; i < beats * 2; ++i) {
    drums.Event(i == 0 ? 0 : 200, {0x99, kit[i % 8], 100});
    if (i % 16 == 0) drums.Event(0, {0x99, 49, 90});
    drums.Event(40, {0x89, kit[i % 8], 0});
  }
  tracks.push_back(drums.End());
  return media::WriteSmf(1, tpq, tracks);
}

int Fixture(const char* out, int seconds, int rest) {
  auto bytes = LongPiece(seconds, rest);
  std::FILE* f = std::fopen(out, "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(out);
    return 1;
  }
  return 0;
}

// The engine's render path (the piece, its player, the synth) without a
// device: what the audio callback does for each buffer.
int Render(const char* font, const char* in, const char* out, std::int64_t wanted) {
  media::Synth synth(font, media::Engine::kSampleRate);
  media::Player player(media::Engine::kSampleRate);
  player.Load(media::Piece::Load(in, media::Engine::kSampleRate), &synth);
  SF_INFO info{};
  info.samplerate = media::Engine::kSampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(out, SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", out, sf_strerror(nullptr));
    return 1;
  }
  player.Play();
  constexpr int kBuffer = 1024;
  std::vector<float> buf(2 * kBuffer);
  std::int64_t frames = 0;
  bool ended = false;
  while (wanted > 0 ? frames < wanted : !ended) {
    int n = wanted > 0 ? static_cast<int>(std::min<std::int64_t>(kBuffer, wanted - frames)) : kBuffer;
    if (ended) {
      synth.Render(buf.data(), n);
    } else {
      ended = player.Render(buf.data(), n, &synth);
    }
    sf_writef_float(file, buf.data(), n);
    frames += n;
  }
  sf_close(file);
  std::printf("rendered %lld frames (%.3f s); the piece is %lld frames long\n",
              static_cast<long long>(frames), static_cast<double>(frames) / media::Engine::kSampleRate,
              static_cast<long long>(player.Position()));
  return 0;
}

int Hold(const char* font, const char* in) {
  std::atomic<bool> ended = false;
  media::Engine engine(media::EngineOptions{"dummy", font, true}, [&] { ended = true; });
  engine.Open(in);
  engine.Play();
  while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

// /proc/self/status's value of `key` in kB.
long StatusKb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
  std::fclose(f);
  return value;
}

int Dense(const std::string& kind, long bytes, const char* out) {
  const int tracks = kind == "notes16" ? 16 : 1;
  const bool notes = kind != "program";
  std::vector<media::SmfTrack> list(static_cast<std::size_t>(tracks));
  const long perTrack = bytes / tracks;
  for (int t = 0; t < tracks; ++t) {
    media::SmfTrack& track = list[static_cast<std::size_t>(t)];
    const auto channel = static_cast<std::uint8_t>(t % 16);
    // The first event carries the status; the rest run on it, one tick apart.
    if (notes)
      track.Event(0, {static_cast<std::uint8_t>(0x90 | channel), 60, 100});
    else
      track.Event(0, {static_cast<std::uint8_t>(0xC0 | channel), 0});
    for (long i = 1; static_cast<long>(track.Bytes().size()) + (notes ? 3 : 2) <= perTrack - 4; ++i) {
      if (notes)
        track.Event(1,
                    {static_cast<std::uint8_t>(60 + i / 2 % 24), static_cast<std::uint8_t>(i % 2 ? 0 : 100)});
      else
        track.Event(1, {static_cast<std::uint8_t>(i % 128)});
    }
    track.End();
  }
  const std::vector<std::uint8_t> smf = media::WriteSmf(tracks == 1 ? 0 : 1, 480, list);
  FILE* f = std::fopen(out, "wb");
  if (f == nullptr || std::fwrite(smf.data(), 1, smf.size(), f) != smf.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "bench_media: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

int FirstSound(const char* font, const char* in, const char* out) {
  media::Synth synth(font, media::Engine::kSampleRate);
  media::Player player(media::Engine::kSampleRate);
  std::FILE* f = std::fopen(out, "wb");
  if (f == nullptr) {
    std::perror(out);
    return 1;
  }
  player.Load(media::Piece::Load(in, media::Engine::kSampleRate), &synth);
  player.Play();
  constexpr int kBuffer = 64;
  std::vector<float> buf(2 * kBuffer);
  std::vector<std::int16_t> pcm(2 * kBuffer);
  for (bool sound = false; !sound;) {
    player.Render(buf.data(), kBuffer, &synth);
    for (std::size_t i = 0; i < buf.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(std::clamp(buf[i], -1.0f, 1.0f) * 32767);
      sound = sound || pcm[i] != 0;
    }
    if (std::fwrite(pcm.data(), sizeof pcm[0], pcm.size(), f) != pcm.size()) return 1;
  }
  std::fflush(f);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int OpenPiece(const char* in) {
  const long before = StatusKb("VmRSS");
  const media::Piece piece = media::Piece::Load(in, media::Engine::kSampleRate);
  const long peak = StatusKb("VmHWM"), held = StatusKb("VmRSS");
  std::printf("%ld %zu %ld %ld\n", static_cast<long>(std::filesystem::file_size(in)),
              piece.song.events.size(), peak - before, held - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "fixture" && argc >= 3)
      return Fixture(argv[2], argc > 3 ? std::atoi(argv[3]) : 600, argc > 4 ? std::atoi(argv[4]) : 0);
    if (mode == "render" && (argc == 5 || argc == 6))
      return Render(argv[2], argv[3], argv[4], argc == 6 ? std::atoll(argv[5]) : 0);
    if (mode == "hold" && argc == 4) return Hold(argv[2], argv[3]);
    if (mode == "dense" && argc == 5) return Dense(argv[2], std::atol(argv[3]), argv[4]);
    if (mode == "piece" && argc == 3) return OpenPiece(argv[2]);
    if (mode == "first" && argc == 5) return FirstSound(argv[2], argv[3], argv[4]);
  } catch (const media::MediaError& e) {
    std::fprintf(stderr, "bench_media: %s\n", e.what());
    return 1;
  }
  std::fprintf(
      stderr,
      "usage: bench_media fixture OUT.mid [SECONDS [REST]] | render FONT IN.mid OUT.wav [FRAMES] | hold "
      "FONT IN.mid | dense program|notes|notes16 BYTES OUT.mid | piece IN.mid | first FONT IN.mid OUT\n");
  return 2;
}
