// WAV files: the common variants decode and come out at the engine's rate
// with the right length, and damaged or foreign files are refused at open.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "platform/media/WaveFile.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using testing::TempFolder;

// Writes `seconds` of a 440 Hz sine in the given format.
std::string WriteTone(const TempFolder& dir, const std::string& name, int format, int rate, int channels,
                      double seconds) {
  std::string path = dir.Path(name);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  // The cast drops a part frame: 0.25 s at 22050 Hz is 5512.5, so 5512 frames are written.
  int frames = static_cast<int>(seconds * rate);
  std::vector<float> data(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) data[i * channels + c] = 0.5f * std::sin(2 * M_PI * 440 * i / rate);
  // This call counts frames, not single samples, and libsndfile converts the floats to the sample
  // type named in the format.
  sf_writef_float(f, data.data(), frames);
  // Closing completes the file, so it has to come before the path goes to a caller that reads it.
  sf_close(f);
  return path;
}

struct Variant {
  const char* name;
  int format;
  int rate;
  int channels;
};

TEST(WaveFile, CommonVariantsPlayAtTheOutputRate) {
  TempFolder dir;
  const Variant rows[] = {
      {"pcm16_44k_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
      {"pcm8_22k_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1},
      {"pcm24_48k_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
      {"float_96k_mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1},
      {"ulaw_8k_mono", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
      {"ima_adpcm_11k", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 11025, 1},
      {"wavex_pcm16_6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 6},
  };
  for (const Variant& v : rows) {
    SCOPED_TRACE(v.name);
    auto source = WaveSource::FromFile(
        WriteTone(dir, std::string(v.name) + ".wav", v.format, v.rate, v.channels, 0.5), Engine::kSampleRate);
    // Two floats a frame whatever the file holds, since the source gives out stereo for one, two
    // or six channels alike.
    std::vector<float> buf(2 * 1024);
    std::int64_t frames = 0;
    float peakLeft = 0, peakRight = 0;
    for (int got; (got = source->Read(buf.data(), 1024)) > 0;) {
      frames += got;
      for (int i = 0; i < got; ++i) {
        peakLeft = std::max(peakLeft, std::fabs(buf[2 * i]));
        peakRight = std::max(peakRight, std::fabs(buf[2 * i + 1]));
      }
    }
    // The margin leaves room for the resampler and for IMA ADPCM, which stores whole blocks and so
    // can decode to more frames than were written.
    EXPECT_NEAR(frames, Engine::kSampleRate / 2, 600);
    EXPECT_NEAR(source->LengthFrames(), Engine::kSampleRate / 2, 600);
    // Six channels with the same 0.5 tone must still come out near 0.5, not at their plain sum of
    // 3.0. The margin also covers the coarse 8-bit, u-law and ADPCM samples.
    EXPECT_NEAR(peakLeft, 0.5, 0.08);
    EXPECT_NEAR(peakRight, 0.5, 0.08);  // mono plays on both sides
    source->Rewind();
    // The loop above ran the source dry, so a full read shows that Rewind also works after the
    // end.
    EXPECT_EQ(source->Read(buf.data(), 1024), 1024);
  }
}

TEST(WaveFile, DamagedOrForeignFilesAreRefused) {
  TempFolder dir;
  std::string good = WriteTone(dir, "good.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.1);
  std::vector<std::uint8_t> bytes = ReadWholeFile(good);
  std::string flac = WriteTone(dir, "flac.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0.1);
  // A well-formed file with nothing wrong but its 100 Hz rate, hence kUnsupported rather than
  // kDamaged.
  std::string slow = WriteTone(dir, "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100, 1, 1);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ErrorKind kind;
  };
  std::vector<std::uint8_t> badRate = bytes;
  // The rate follows the 12-byte RIFF header, the 8-byte chunk header and two 16-bit fields: 12 +
  // 8 + 2 + 2 = 24.
  badRate[24] = badRate[25] = badRate[26] = badRate[27] = 0;  // sample rate 0 in the fmt chunk
  // The 20 bytes of header_cut end right after the fmt chunk's own header, before its first field.
  const std::vector<Row> rows = {
      {"empty", {}, ErrorKind::kDamaged},
      {"garbage", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ErrorKind::kDamaged},
      {"header_cut", {bytes.begin(), bytes.begin() + 20}, ErrorKind::kDamaged},
      {"zero_rate", badRate, ErrorKind::kDamaged},
      {"flac_named_wav", ReadWholeFile(flac), ErrorKind::kUnsupported},
      {"rate_beyond_the_resampler", ReadWholeFile(slow), ErrorKind::kUnsupported},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (bool fromFile : {true, false}) {
      try {
        if (fromFile)
          WaveSource::FromFile(dir.Write("row.wav", row.bytes), Engine::kSampleRate);
        else
          WaveSource::FromMemory(row.bytes, Engine::kSampleRate);
        // Unlike FAIL, this does not return, so the remaining rows are still tried.
        ADD_FAILURE() << "accepted";
      } catch (const MediaError& e) {
        EXPECT_EQ(e.Kind(), row.kind) << e.what();
      }
    }
  }
  // A file cut inside its data plays what is there.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 2000);
  auto source = WaveSource::FromMemory(cut, Engine::kSampleRate);
  std::vector<float> buf(2 * 8192);
  // The file has 44 + 8820 = 8864 bytes, so the cut leaves (8864 - 44 - 2000) / 2 = 3410 frames,
  // though the header still announces 4410. One read of 8192 is enough to get them all.
  EXPECT_NEAR(source->Read(buf.data(), 8192), (bytes.size() - 44 - 2000) / 2, 50);
}

TEST(WaveFile, EnginePlaysWaveToItsEndAndAgain) {
  TempFolder dir;
  // Declared before the engine so that it outlives the callback that refers to it.
  int ended = 0;
  Engine engine(EngineOptions{"", testing::kTestFont, false}, [&] { ++ended; });
  engine.Open(WriteTone(dir, "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 0.25));
  EXPECT_EQ(engine.Kind(), PieceKind::kWave);
  engine.Play();
  std::vector<float> buf(2 * 512);
  // The limit of 100 rounds, 51200 frames, ends the test even if the end is never reported.
  for (int i = 0; i < 100 && ended == 0; ++i) engine.Render(buf.data(), 512);
  EXPECT_EQ(ended, 1);
  EXPECT_NEAR(engine.Position(), Engine::kSampleRate / 4, 100);
  engine.Play();
  engine.Render(buf.data(), 512);
  // Exactly one buffer: Play after the end starts again from frame 0 without an explicit rewind.
  EXPECT_EQ(engine.Position(), 512);
}

}  // namespace
}  // namespace media
