// A WAV file decoded by libsndfile and streamed, resampled to the engine's
// output rate by libsamplerate when its own rate differs, as interleaved stereo floats. Mono files play on
// both sides; files of more channels play their first two.
//
// Accepts the RIFF WAVE family (plain, WAVEFORMATEX, RF64) in any encoding
// libsndfile decodes (PCM 8 to 32 bits, float, A-law, mu-law, ADPCM, GSM).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct SRC_STATE_tag;

namespace media {

// Where the bytes of a WAV file come from when they are not a file of its
// own: bytes in memory, a member of some store. Called only from the thread
// that reads the source, one call at a time.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual std::int64_t Size() = 0;
  // Copies up to `count` bytes from `offset` into `out`; fewer only at the
  // end. Returns the count copied, or -1 after a read error.
  virtual std::int64_t ReadAt(std::int64_t offset, void* out, std::int64_t count) = 0;
};

class WaveSource {
 public:
  // Opens and checks the file (it decodes the first block); raises
  // MediaError kFileMissing, kDamaged or kUnsupported.
  static std::unique_ptr<WaveSource> FromFile(const std::string& path, int outputRate);
  // The same over bytes in memory, which the source keeps.
  static std::unique_ptr<WaveSource> FromMemory(std::vector<std::uint8_t> bytes, int outputRate);
  // The same over the bytes of `reader`, which the source keeps.
  static std::unique_ptr<WaveSource> FromReader(std::unique_ptr<ByteReader> reader, int outputRate);
  ~WaveSource();
  WaveSource(const WaveSource&) = delete;
  WaveSource& operator=(const WaveSource&) = delete;

  // Writes up to `frames` stereo frames into `out`; fewer only at the end.
  int Read(float* out, int frames);
  // Back to the first frame.
  void Rewind();
  // To output frame `frame` (the resampler starts afresh there).
  void Seek(std::int64_t frame);
  // Length in output frames (estimated from the file's frame count): of a
  // file whose header lies, what the file holds.
  std::int64_t LengthFrames() const { return lengthFrames_; }
  // False when the header's data size disagrees with the file (a recording
  // that was never finished, a file cut short or with more after the
  // data): the length is known only once the piece has played to its end.
  bool LengthKnown() const { return lengthKnown_; }
  int SourceRate() const { return sourceRate_; }
  int SourceChannels() const { return channels_; }

 private:
  WaveSource() = default;
  void Init(const std::string& name, int outputRate);
  int Decode(float* stereo, int frames);
  static long Supply(void* user, float** data);

  std::unique_ptr<struct WaveBytes> bytes_;  // the reader of FromMemory and FromReader
  sf_private_tag* file_ = nullptr;
  SRC_STATE_tag* resampler_ = nullptr;  // none when the rates are equal
  double ratio_ = 1;                    // output frames per source frame
  int channels_ = 0;
  int sourceRate_ = 0;
  std::int64_t lengthFrames_ = 0;
  bool lengthKnown_ = true;
  std::vector<float> raw_;     // one block as decoded: frames x channels
  std::vector<float> stereo_;  // the same block as stereo
};

}  // namespace media
