/*
 * Opens WAV data through libsndfile and hands it out as interleaved stereo floats at a requested
 * output rate. The factories all end in Init; for bytes that are no file, the decoder reaches them
 * through callbacks over a WaveBytes. Read then calls Decode directly or pulls from libsamplerate,
 * which fetches its input through Supply and Decode. Both paths share the decoder's position and
 * raw_, so calls on one source must not overlap, and a jump in the file must also reset the
 * resampler.
 */
#include "platform/media/WaveFile.h"

#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/media/MediaError.h"

namespace media {
namespace {

// Init sizes raw_ and stereo_ from this and Decode clamps to it, which keeps both buffers from
// being overrun.
constexpr int kBlockFrames = 4096;
constexpr int kMaxRate = 768000;

}  // namespace

// A reader and the read position in its bytes.
struct WaveBytes {
  std::unique_ptr<ByteReader> reader;
  // Not negative, as BytesSeek refuses such targets, but it may lie beyond the end, where
  // MemoryReader::ReadAt gives 0.
  std::int64_t pos = 0;
};

namespace {

// Bytes in memory as a reader.
class MemoryReader : public ByteReader {
 public:
  explicit MemoryReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t ReadAt(std::int64_t offset, void* out, std::int64_t count) override {
    std::int64_t size = Size();
    if (offset >= size || count <= 0) return 0;
    std::int64_t n = std::min(count, size - offset);
    std::memcpy(out, bytes_.data() + offset, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// libsndfile's virtual I/O over a WaveBytes.
WaveBytes& Bytes(void* user) { return *static_cast<WaveBytes*>(user); }
sf_count_t BytesLength(void* user) { return static_cast<sf_count_t>(Bytes(user).reader->Size()); }
sf_count_t BytesSeek(sf_count_t offset, int whence, void* user) {
  WaveBytes& b = Bytes(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b.pos : BytesLength(user);
  // Tested before the addition because signed overflow is undefined. A refused seek leaves pos as
  // it was.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  sf_count_t target = base + offset;
  if (target < 0) return -1;
  b.pos = target;
  return target;
}
sf_count_t BytesRead(void* ptr, sf_count_t count, void* user) {
  WaveBytes& b = Bytes(user);
  std::int64_t n = b.reader->ReadAt(b.pos, ptr, count);
  // A read error (-1) reaches libsndfile as 0 bytes, just like the end of the data.
  if (n <= 0) return 0;
  b.pos += n;
  return n;
}
sf_count_t BytesWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t BytesTell(void* user) { return Bytes(user).pos; }

// Whether the data chunk's size in the header is what the file holds. The
// decoder takes the frames the file has (a size beyond the file, a
// streamed recording's 0xFFFFFFFF); the header then told something else.
// Only sample formats of a fixed size per frame can be checked.
bool HeaderTellsLength(SNDFILE* file, const SF_INFO& info) {
  int bytes = 0;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: bytes = 1; break;
    case SF_FORMAT_PCM_16: bytes = 2; break;
    case SF_FORMAT_PCM_24: bytes = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: bytes = 4; break;
    case SF_FORMAT_DOUBLE: bytes = 8; break;
    // ADPCM and GSM pack samples into blocks, so there is no fixed size to divide by and the
    // header is taken as right.
    default: return true;
  }
  SF_CHUNK_INFO chunk{};
  std::memcpy(chunk.id, "data", 4);
  chunk.id_size = 4;
  SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &chunk);
  if (it == nullptr) return true;
  SF_CHUNK_INFO found{};
  if (sf_get_chunk_size(it, &found) != SF_ERR_NO_ERROR) return true;
  const auto frameBytes = static_cast<std::uint64_t>(bytes) * static_cast<std::uint64_t>(info.channels);
  // Whole frames are compared, so a trailing partial frame makes no difference. In 16-bit stereo a
  // frame is 4 bytes: a size of 400 matches 100 frames, while 0xFFFFFFFF stands for 1073741823
  // frames. Init has already refused a channel count of 0, which would make the divisor 0.
  return found.datalen / frameBytes == static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0));
}

}  // namespace

std::unique_ptr<WaveSource> WaveSource::FromFile(const std::string& path, int outputRate) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw MediaError(ErrorKind::kFileMissing, "cannot open " + path);
  std::unique_ptr<WaveSource> source(new WaveSource);
  SF_INFO info{};
  // Stored in the source at once, so that the destructor closes the file if Init throws.
  source->file_ = sf_open(path.c_str(), SFM_READ, &info);
  if (source->file_ == nullptr) {
    if (::access(path.c_str(), R_OK) != 0) throw MediaError(ErrorKind::kFileMissing, "cannot read " + path);
    throw MediaError(ErrorKind::kDamaged, std::string("WAV file: ") + sf_strerror(nullptr));
  }
  source->Init(path, outputRate);
  return source;
}

std::unique_ptr<WaveSource> WaveSource::FromMemory(std::vector<std::uint8_t> bytes, int outputRate) {
  return FromReader(std::make_unique<MemoryReader>(std::move(bytes)), outputRate);
}

std::unique_ptr<WaveSource> WaveSource::FromReader(std::unique_ptr<ByteReader> reader, int outputRate) {
  std::unique_ptr<WaveSource> source(new WaveSource);
  // On the heap and owned by the source, because libsndfile keeps the raw pointer for its
  // callbacks until sf_close.
  source->bytes_ = std::make_unique<WaveBytes>();
  source->bytes_->reader = std::move(reader);
  static SF_VIRTUAL_IO io = {BytesLength, BytesSeek, BytesRead, BytesWrite, BytesTell};
  SF_INFO info{};
  source->file_ = sf_open_virtual(&io, SFM_READ, &info, source->bytes_.get());
  if (source->file_ == nullptr)
    throw MediaError(ErrorKind::kDamaged, std::string("WAV file: ") + sf_strerror(nullptr));
  source->Init("(memory)", outputRate);
  return source;
}

// Checks the format, sets up the resampler and decodes the first block, so
// that a file whose data cannot be decoded fails here and not while playing.
void WaveSource::Init(const std::string& name, int outputRate) {
  SF_INFO info{};
  sf_command(file_, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
    throw MediaError(ErrorKind::kUnsupported, name + ": not a WAV file");
  if (info.channels < 1 || info.channels > 256 || info.samplerate < 1 || info.samplerate > kMaxRate)
    throw MediaError(ErrorKind::kDamaged, name + ": impossible channel count or sample rate");
  channels_ = info.channels;
  sourceRate_ = info.samplerate;
  // Example: 96000 frames at 48000 Hz and an output rate of 44100 give 88200. The product is
  // formed in double, where it cannot overflow as an integer could.
  lengthFrames_ = static_cast<std::int64_t>(static_cast<double>(std::max<sf_count_t>(info.frames, 0)) *
                                            outputRate / sourceRate_);
  // RF64 keeps its real data size in a separate 64-bit chunk, so the plain size field is not
  // compared.
  lengthKnown_ = major == SF_FORMAT_RF64 || HeaderTellsLength(file_, info);
  if (sourceRate_ != outputRate) {
    int error = 0;
    // Two channels whatever the file has, since Supply delivers stereo. The resampler keeps
    // `this`, so the source must stay at its address.
    resampler_ = src_callback_new(Supply, SRC_SINC_FASTEST, 2, &error, this);
    if (resampler_ == nullptr) throw MediaError(ErrorKind::kUnknown, name + ": " + src_strerror(error));
    ratio_ = static_cast<double>(outputRate) / sourceRate_;
    // libsamplerate takes ratios from 1/256 to 256: a 100 Hz file played at 44100 would need 441
    // and is refused.
    if (!src_is_valid_ratio(ratio_))
      throw MediaError(ErrorKind::kUnsupported, name + ": sample rate " + std::to_string(sourceRate_));
  }
  raw_.resize(static_cast<std::size_t>(kBlockFrames) * channels_);
  stereo_.resize(static_cast<std::size_t>(kBlockFrames) * 2);
  sf_count_t got = sf_readf_float(file_, raw_.data(), 1);
  // Reading no frame is accepted when the file is empty or the decoder reports no error.
  if (got < 0 || (got == 0 && info.frames > 0 && sf_error(file_) != SF_ERR_NO_ERROR))
    throw MediaError(ErrorKind::kDamaged, name + ": " + sf_strerror(file_));
  // Undoes the trial read, so that playing starts at the first frame.
  Rewind();
}

WaveSource::~WaveSource() {
  if (resampler_ != nullptr) src_delete(resampler_);
  // Closed here, before the members are destroyed, while bytes_ still exists for the callbacks.
  if (file_ != nullptr) sf_close(file_);
}

void WaveSource::Rewind() {
  sf_seek(file_, 0, SEEK_SET);
  if (resampler_ != nullptr) src_reset(resampler_);
}

void WaveSource::Seek(std::int64_t frame) {
  // Turns an output frame into a source frame: from 22050 to 44100 Hz the ratio is 2, so frame
  // 44100 becomes 22050. A negative frame counts as 0, and one past the end is cut to the frame
  // count below.
  const auto source = static_cast<sf_count_t>(static_cast<double>(std::max<std::int64_t>(frame, 0)) / ratio_);
  SF_INFO info{};
  sf_command(file_, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  sf_seek(file_, std::min<sf_count_t>(source, std::max<sf_count_t>(info.frames, 0)), SEEK_SET);
  if (resampler_ != nullptr) src_reset(resampler_);
}

// Decodes up to `frames` frames (at most one block) as stereo; 0 at the end.
int WaveSource::Decode(float* stereo, int frames) {
  frames = std::min(frames, kBlockFrames);
  sf_count_t got = sf_readf_float(file_, raw_.data(), frames);
  if (got <= 0) return 0;
  for (sf_count_t i = 0; i < got; ++i) {
    const float* frame = raw_.data() + i * channels_;
    stereo[2 * i] = frame[0];
    stereo[2 * i + 1] = channels_ > 1 ? frame[1] : frame[0];
  }
  return static_cast<int>(got);
}

// The resampler's input: the next decoded block.
long WaveSource::Supply(void* user, float** data) {
  auto* self = static_cast<WaveSource*>(user);
  *data = self->stereo_.data();
  // The buffer is reused by the next call. A result of 0 tells libsamplerate that the input has
  // ended, and it then gives out what it still holds.
  return self->Decode(self->stereo_.data(), kBlockFrames);
}

int WaveSource::Read(float* out, int frames) {
  int done = 0;
  // Decode gives at most one block per call, so without a resampler 10000 frames arrive as 4096,
  // 4096 and 1808. WaveStream takes a short count as the end of the piece, so the loop stops early
  // only when nothing more comes, be it the end or an error.
  while (done < frames) {
    int got = resampler_ != nullptr
                  ? static_cast<int>(src_callback_read(resampler_, ratio_, frames - done, out + 2 * done))
                  : Decode(out + 2 * done, frames - done);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

}  // namespace media
