// WAV pieces decoded ahead of the audio callback: a read that stalls (a
// sleeping disk, a hung network mount) leaves the engine's calls free, and
// the frames that come out are those of the file, in order, to its end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "platform/media/Engine.h"
#include "platform/media/MidiFile.h"
#include "platform/media/WaveFile.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

constexpr int kRate = Engine::kSampleRate;
constexpr auto kHang = 10s;  // far beyond any wait the calls may have

// The bytes of a 16-bit WAV file of noise (no two stretches alike, so
// that frames out of place show).
std::vector<std::uint8_t> NoiseWav(const TempFolder& dir, double seconds, int rate, int channels) {
  std::string path = dir.Path("noise.wav");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  std::minstd_rand random(7);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  std::vector<float> data(static_cast<std::size_t>(seconds * rate) * channels);
  for (float& s : data) s = sample(random);
  sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size() / channels));
  sf_close(f);
  return ReadWholeFile(path);
}

// A disk that stalls: reads that reach past `blockAt` wait until the test
// opens the gate. Closing it again stalls the next such read.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  std::int64_t blockAt = INT64_MAX;
  bool open = false;
  bool waiting = false;

  void Close(std::int64_t at) {
    std::lock_guard lock(mu);
    blockAt = at;
    open = false;
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  bool WaitUntilStalled() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kHang, [&] { return waiting; });
  }
};

class GatedReader : public ByteReader {
 public:
  GatedReader(std::vector<std::uint8_t> bytes, std::shared_ptr<Gate> gate)
      : bytes_(std::move(bytes)), gate_(std::move(gate)) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t ReadAt(std::int64_t offset, void* out, std::int64_t count) override {
    {
      std::unique_lock lock(gate_->mu);
      if (offset + count > gate_->blockAt && !gate_->open) {
        gate_->waiting = true;
        gate_->cv.notify_all();
        gate_->cv.wait(lock, [&] { return gate_->open; });
        gate_->waiting = false;
      }
    }
    std::int64_t n = std::clamp<std::int64_t>(Size() - offset, 0, count);
    std::memcpy(out, bytes_.data() + offset, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<Gate> gate_;
};

// Waits until nothing but the test holds the gate: the reader, and with it
// the source, has been freed.
bool ReaderFreed(const std::shared_ptr<Gate>& gate) {
  auto until = std::chrono::steady_clock::now() + kHang;
  while (gate.use_count() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  return gate.use_count() == 1;
}

// Reads the stream to its end in callback-sized pieces, waiting out the
// decoder when it is behind.
std::vector<float> ReadToEnd(WaveStream& stream, std::vector<float> out = {}) {
  std::vector<float> buf(2 * 512);
  auto until = std::chrono::steady_clock::now() + kHang;
  while (!stream.Ended() && std::chrono::steady_clock::now() < until) {
    int got = stream.Read(buf.data(), 512);
    out.insert(out.end(), buf.begin(), buf.begin() + 2 * got);
    if (got == 0) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(stream.Ended()) << "no end within " << kHang.count() << " s";
  return out;
}

// Everything the source decodes, read straight from it.
std::vector<float> Decoded(const std::vector<std::uint8_t>& bytes) {
  auto source = WaveSource::FromMemory(bytes, kRate);
  std::vector<float> out, buf(2 * 4096);
  for (int got; (got = source->Read(buf.data(), 4096)) > 0;)
    out.insert(out.end(), buf.begin(), buf.begin() + 2 * got);
  return out;
}

// Short pieces decoded whole, long ones through the decoder, with and
// without resampling: the same frames as the source's own, and again the
// same after a rewind in the middle and after one at the end. The engine
// plays them to their exact last frame and tells the end once.
TEST(WaveStream, FramesAreTheSourcesThroughRewinds) {
  TempFolder dir;
  struct Row {
    const char* name;
    double seconds;
    int rate;
    int channels;
    bool whole;
  };
  const Row rows[] = {
      {"short", 0.3, kRate, 1, true},
      {"just_whole", WaveStream::kWholeSeconds, kRate, 2, true},
      {"just_longer", WaveStream::kWholeSeconds + 0.01, kRate, 1, false},
      {"long", 11, kRate, 2, false},
      {"long_resampled", 9, 32000, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint8_t> bytes = NoiseWav(dir, row.seconds, row.rate, row.channels);
    std::vector<float> expected = Decoded(bytes);
    WaveStream stream(WaveSource::FromMemory(bytes, kRate), kRate);
    EXPECT_EQ(stream.Whole(), row.whole);
    if (row.whole) EXPECT_EQ(stream.LengthFrames(), static_cast<std::int64_t>(expected.size() / 2));
    EXPECT_TRUE(ReadToEnd(stream) == expected) << "first play";
    stream.Rewind();
    std::vector<float> part(2 * static_cast<std::size_t>(expected.size() / 2 * 3 / 5));
    std::size_t got = 0;
    for (int i = 0; i < 10000 && got < part.size(); ++i) {
      got +=
          2 * static_cast<std::size_t>(stream.Read(
                  part.data() + got, static_cast<int>(std::min<std::size_t>(512, (part.size() - got) / 2))));
      std::this_thread::yield();
    }
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(got), expected.begin()));
    stream.Rewind();
    EXPECT_TRUE(ReadToEnd(stream) == expected) << "after a rewind in the middle";
    stream.Rewind();
    EXPECT_TRUE(ReadToEnd(stream) == expected) << "after a rewind at the end";

    int ended = 0;
    Engine engine(EngineOptions{"", testing::kTestFont, false}, [&] { ++ended; });
    engine.Open(Piece::FromWave(WaveSource::FromMemory(bytes, kRate), kRate));
    engine.Play();
    std::vector<float> buf(2 * 512);
    auto until = std::chrono::steady_clock::now() + kHang;
    while (ended == 0 && std::chrono::steady_clock::now() < until) engine.Render(buf.data(), 512);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(engine.Position(), static_cast<std::int64_t>(expected.size() / 2));
    EXPECT_EQ(engine.Length(), engine.Position());
    engine.Render(buf.data(), 512);
    EXPECT_EQ(ended, 1);
    engine.Play();  // from the start, without waiting for the decoder
    engine.Render(buf.data(), 512);
    EXPECT_EQ(engine.Position(), 512);
  }
}

// Seeks into the head, beyond it, near the end and past it, in pieces
// decoded whole and streamed: the frames from there are the file's own from
// that frame (a resampled piece starts its resampler afresh there, so only
// how many come is checked), and the stream ends at the piece's end.
TEST(WaveStream, SeekGivesTheFramesFromThere) {
  TempFolder dir;
  struct Row {
    const char* name;
    double seconds;
    int rate;
  };
  const Row rows[] = {{"whole", 3, kRate}, {"streamed", 11, kRate}, {"streamed_resampled", 9, 32000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint8_t> bytes = NoiseWav(dir, row.seconds, row.rate, 2);
    const std::vector<float> expected = Decoded(bytes);
    const auto frames = static_cast<std::int64_t>(expected.size() / 2);
    WaveStream stream(WaveSource::FromMemory(bytes, kRate), kRate);
    for (std::int64_t at :
         {std::int64_t{kRate / 2}, frames - kRate, std::int64_t{WaveStream::kWholeSeconds + 1} * kRate,
          frames - 100, frames + kRate, std::int64_t{0}}) {
      if (at < 0 || at > frames + kRate) continue;
      SCOPED_TRACE(at);
      stream.Seek(at);
      const std::vector<float> got = ReadToEnd(stream);
      const std::int64_t from = std::min(at, frames);
      if (row.rate == kRate) {
        EXPECT_TRUE(got.size() == expected.size() - 2 * static_cast<std::size_t>(from) &&
                    std::equal(got.begin(), got.end(), expected.begin() + 2 * from));
      } else {
        EXPECT_NEAR(static_cast<double>(got.size() / 2), static_cast<double>(frames - from), 64);
      }
    }
  }
}

// A header whose data size is not what the file holds (a recording that
// was never finished says 0xFFFFFFFF; one cut short says more than there
// is): the piece plays what the file holds, its length is unknown until it
// has played to its end, and seeks reach no further than the file.
TEST(WaveStream, HeaderThatLiesLeavesTheLengthUnknown) {
  TempFolder dir;
  std::vector<std::uint8_t> good = NoiseWav(dir, WaveStream::kWholeSeconds + 2, kRate, 1);
  const auto frames = static_cast<std::int64_t>(Decoded(good).size() / 2);
  auto withDataSize = [&](std::uint32_t size) {
    std::vector<std::uint8_t> bytes = good;
    auto data = std::search(bytes.begin(), bytes.end(), std::begin("data"), std::end("data") - 1);
    EXPECT_NE(data, bytes.end());
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes;
  };
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool known;
  };
  const Row rows[] = {{"true", good, true},
                      {"unfinished_recording", withDataSize(0xFFFFFFFF), false},
                      {"cut_short", withDataSize(static_cast<std::uint32_t>(4 * frames)), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int ended = 0;
    Engine engine(EngineOptions{"", testing::kTestFont, false}, [&] { ++ended; });
    engine.Open(Piece::FromWave(WaveSource::FromMemory(row.bytes, kRate), kRate));
    EXPECT_EQ(engine.Info()->lengthMicros, row.known ? frames * 1000000 / kRate : -1);
    EXPECT_EQ(engine.State().lengthMs, row.known ? frames * 1000 / kRate : -1);
    engine.Seek(100 * std::int64_t{kRate});
    EXPECT_EQ(engine.Position(), frames) << "a seek beyond the file stops at its end";
    engine.Seek(frames - kRate / 2);
    engine.Play();
    std::vector<float> buf(2 * 512);
    auto until = std::chrono::steady_clock::now() + kHang;
    while (ended == 0 && std::chrono::steady_clock::now() < until) {
      engine.Render(buf.data(), 512);
      std::this_thread::yield();
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(engine.Position(), frames);
    EXPECT_EQ(engine.State().lengthMs, frames * 1000 / kRate) << "known once played to the end";
  }
}

// A stalled read is an underrun: the stream gives what it has, a rewind
// returns at once and the head plays without the decoder, and once the read
// returns every frame comes, none lost or doubled.
TEST(WaveStream, StallIsAnUnderrunAndRewindDoesNotWait) {
  TempFolder dir;
  constexpr std::int64_t kStallFrame = (WaveStream::kWholeSeconds + 1) * kRate;
  std::vector<std::uint8_t> bytes = NoiseWav(dir, WaveStream::kWholeSeconds + 5, kRate, 1);
  std::vector<float> expected = Decoded(bytes);
  auto gate = std::make_shared<Gate>();
  gate->Close(44 + 2 * kStallFrame);
  auto stream = std::make_unique<WaveStream>(
      WaveSource::FromReader(std::make_unique<GatedReader>(bytes, gate), kRate), kRate);
  ASSERT_TRUE(gate->WaitUntilStalled());

  auto steps = std::async(std::launch::async, [&] {
    std::vector<float> first(expected.size()), again(expected.size());
    std::int64_t n = 0;
    for (int got; (got = stream->Read(first.data() + 2 * n, 512)) > 0;) n += got;
    EXPECT_FALSE(stream->Ended());
    EXPECT_LE(n, kStallFrame);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 2 * n, expected.begin()));
    stream->Rewind();
    std::int64_t m = 0;
    for (int got; (got = stream->Read(again.data() + 2 * m, 512)) > 0;) m += got;
    EXPECT_GE(m, std::int64_t{WaveStream::kWholeSeconds} * kRate);
    EXPECT_TRUE(std::equal(again.begin(), again.begin() + 2 * m, expected.begin()));
    again.resize(static_cast<std::size_t>(2 * m));
    return again;
  });
  bool returned = steps.wait_for(kHang) == std::future_status::ready;
  EXPECT_TRUE(returned) << "reading or rewinding waited for the stalled read";
  gate->Open();
  std::vector<float> heard = steps.get();
  EXPECT_TRUE(ReadToEnd(*stream, std::move(heard)) == expected);
  stream.reset();
  EXPECT_TRUE(ReaderFreed(gate));
}

// The audio thread goes on rendering while the disk stalls; the UI's calls
// return, the position stays at the frames that were played, and Close
// does not wait for the stalled read.
TEST(WaveStream, EngineCallsReturnWhileTheDiskStalls) {
  TempFolder dir;
  constexpr double kSeconds = 12;
  constexpr std::int64_t kStallFrame = 7 * kRate;  // mono 16-bit: two bytes a frame after the 44-byte header
  auto gate = std::make_shared<Gate>();
  gate->Close(44 + 2 * kStallFrame);
  int ended = 0;
  Engine engine(EngineOptions{"", testing::kTestFont, false}, [&] { ++ended; });
  engine.Open(Piece::FromWave(
      WaveSource::FromReader(std::make_unique<GatedReader>(NoiseWav(dir, kSeconds, kRate, 1), gate), kRate),
      kRate));
  engine.Play();
  std::atomic<bool> quit = false;
  std::thread audio([&] {
    std::vector<float> buf(2 * 512);
    while (!quit) {
      engine.Render(buf.data(), 512);
      std::this_thread::yield();
    }
  });
  bool stalled = gate->WaitUntilStalled();
  EXPECT_TRUE(stalled) << "the reader never reached the stall";

  std::int64_t played = -1, afterStop = -1, later = -1;
  bool playingAfterStop = true;
  auto calls = std::async(std::launch::async, [&] {
    // The position stops where the decoded frames run out.
    for (std::int64_t last = -2; (played = engine.Position()) != last;) {
      last = played;
      std::this_thread::sleep_for(100ms);
    }
    engine.Stop();
    playingAfterStop = engine.Playing();
    afterStop = engine.Position();
    std::this_thread::sleep_for(50ms);
    later = engine.Position();
    engine.Close();
  });
  bool returned = calls.wait_for(kHang) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the engine's calls waited for the stalled read";
  gate->Open();
  calls.wait();
  quit = true;
  audio.join();

  EXPECT_GT(played, kStallFrame / 2);
  EXPECT_LE(played, kStallFrame);
  EXPECT_FALSE(playingAfterStop);
  EXPECT_EQ(afterStop, played);
  EXPECT_EQ(later, played);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(ReaderFreed(gate)) << "the source was kept after its read returned";
}

}  // namespace
}  // namespace media
