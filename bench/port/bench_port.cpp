// How exactly a piece played to a MIDI port keeps its times: a long, dense
// piece goes to a JACK port of a server of our own (dummy backend, 256
// frames at 44.1 kHz, a usual low-latency setting) and a recording client
// takes the arrival time of every message. Against the message's time in the
// file, less the constant latency of the way (the median offset), it reports
// the largest and the 99th-percentile deviation, and the spread between the
// earliest and the latest message. The arrival is the wall clock when the
// recorder's cycle ran plus the message's offset in it, so it includes how
// late the server woke for each cycle; the figures are also given on JACK's
// own time line (the cycle's estimated start plus the offset), which leaves
// that out and is what a client that renders by frames plays.
//
// Usage: bench_port [SECONDS] (default 120). Target: below one JACK period
// (5.8 ms); goal 1 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/SmfWriter.h"
#include "tests/platform/media/JackFixture.h"

namespace {

// Sixteenth notes at 120 beats per minute (480 ticks a quarter) on four
// channels, each channel 7 ticks after the one before, so that messages fall
// at every place within a JACK cycle: 16 note messages a second per channel.
std::vector<std::uint8_t> LongPiece(int seconds) {
  std::vector<media::SmfTrack> tracks(4);
  tracks[0].Tempo(0, 500000);
  for (int ch = 0; ch < 4; ++ch) {
    media::SmfTrack& t = tracks[static_cast<std::size_t>(ch)];
    const auto status = static_cast<std::uint8_t>(ch);
    t.Event(static_cast<std::uint32_t>(7 * ch), {static_cast<std::uint8_t>(0xC0 | status), status});
    for (int i = 0; i < seconds * 8; ++i) {
      auto key = static_cast<std::uint8_t>(48 + (i * 5 + ch * 3) % 36);
      t.Event(i == 0 ? 0 : 30, {static_cast<std::uint8_t>(0x90 | status), key, 90});
      t.Event(90, {static_cast<std::uint8_t>(0x80 | status), key, 0});
    }
    t.End();
  }
  return media::WriteSmf(1, 480, tracks);
}

bool IsNote(const std::vector<std::uint8_t>& bytes) { return !bytes.empty() && (bytes[0] & 0xE0) == 0x80; }

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_port [SECONDS]\n");
    return 2;
  }
  try {
    const std::string path = "/tmp/orvella_bench_port_" + std::to_string(::getpid()) + ".mid";
    const auto bytes = LongPiece(seconds);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const media::MidiSong song = media::ParseMidiFile(bytes);
    std::vector<std::int64_t> fileTimes;
    std::vector<std::vector<std::uint8_t>> fileBytes;
    for (const media::MidiEvent& e : song.events) {
      if ((e.status & 0xE0) != 0x80) continue;
      fileTimes.push_back(e.micros);
      fileBytes.push_back({e.status, e.data1, e.data2});
    }

    media::testing::JackServer server;
    media::testing::JackRecorder recorder("bench");
    std::atomic<bool> ended = false;
    media::Engine engine(media::EngineOptions{"dummy", "", true}, [&] { ended = true; });
    engine.SetOutputPort(recorder.PortName());
    engine.SetReset(media::ResetKind::kGs);
    engine.Open(path);
    const auto playedAt = static_cast<std::int64_t>(jack_get_time());
    engine.Play();
    while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::remove(path.c_str());

    std::vector<media::testing::JackRecorder::Message> arrived;
    for (const auto& m : recorder.Messages())
      if (IsNote(m.bytes)) arrived.push_back(m);
    std::printf("piece: %d s, %zu note messages in the file, %zu arrived\n", seconds, fileTimes.size(),
                arrived.size());
    if (arrived.size() != fileTimes.size()) {
      std::printf("messages lost or added: the deviation is not measured\n");
      return 1;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < arrived.size(); ++i)
      if (arrived[i].bytes != fileBytes[i]) ++wrong;
    std::printf("messages out of order or changed: %zu\n", wrong);
    // Each arrival against its time in the file, less the median offset (the
    // constant latency of the way: the player's scheduling latency and
    // JACK's): the piece as a whole may be late by a constant, never uneven.
    auto report = [&](const char* what, auto time) {
      std::vector<std::int64_t> offsets;
      for (std::size_t i = 0; i < arrived.size(); ++i)
        offsets.push_back(time(arrived[i]) - playedAt - fileTimes[i]);
      std::vector<std::int64_t> sorted = offsets;
      std::sort(sorted.begin(), sorted.end());
      const std::int64_t median = sorted[sorted.size() / 2];
      std::vector<std::int64_t> deviation;
      for (std::int64_t o : offsets) deviation.push_back(std::llabs(o - median));
      std::sort(deviation.begin(), deviation.end());
      const double largest = static_cast<double>(deviation.back()) / 1000;
      std::printf(
          "%s: deviation from the file's time (the median offset after Play, %.2f ms, removed): largest %.2f "
          "ms, "
          "99th percentile %.2f ms, median %.2f ms; spread (latest - earliest offset) %.2f ms\n",
          what, static_cast<double>(median) / 1000, largest,
          static_cast<double>(deviation[deviation.size() * 99 / 100]) / 1000,
          static_cast<double>(deviation[deviation.size() / 2]) / 1000,
          static_cast<double>(sorted.back() - sorted.front()) / 1000);
      return largest;
    };
    const double largest =
        report("arrival (wall clock at the recorder)", [](const auto& m) { return m.micros; });
    report("frame time (JACK's time line)", [](const auto& m) { return m.frameMicros; });
    std::printf("longest time between two JACK cycles at the recorder: %.2f ms (a cycle is 5.80 ms)\n",
                static_cast<double>(recorder.LongestCycleGap()) / 1000);
    // What of the arrival's deviation is the server's: how late each cycle
    // ran against its start on JACK's time line, less the usual (median).
    std::vector<std::int64_t> late = recorder.CycleLateness();
    if (!late.empty()) {
      std::sort(late.begin(), late.end());
      const std::int64_t usual = late[late.size() / 2];
      std::printf(
          "the server's cycles, later than their start on its time line beyond the usual %.2f ms: "
          "largest %.2f ms, 99th percentile %.2f ms (%zu cycles)\n",
          static_cast<double>(usual) / 1000, static_cast<double>(late.back() - usual) / 1000,
          static_cast<double>(late[late.size() * 99 / 100] - usual) / 1000, late.size());
    }
    std::printf("target: below one JACK period of 256 frames (5.80 ms): %s; goal 1 ms: %s\n",
                largest < 5.805 ? "met" : "missed", largest < 1.0 ? "met" : "missed");
    return wrong == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_port: %s\n", e.what());
    return 1;
  }
}
