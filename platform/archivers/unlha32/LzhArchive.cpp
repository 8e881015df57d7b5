#include "platform/archivers/unlha32/LzhArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

extern "C" {
#include <lhasa.h>
}

#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/unlha32/LzhHeader.h"

namespace lzh {
namespace {

// liblhasa reads in small pieces; the stream keeps a buffer of its own so
// that those do not become one system call each. Two readers share it: the
// header reader at `cursor`, and a member's decoder at `dataPos`, which
// takes the compressed bytes straight from the buffer where the headers
// were read.
struct StreamState {
  int fd;
  uint64_t cursor;     // where the header reader reads next
  uint64_t dataPos;    // where the member's decoder reads next
  uint64_t dataEnd;    // the end of the member's compressed data
  uint64_t bufferPos;  // the file offset of buffer[0]
  std::size_t held;    // bytes held in buffer
  uint8_t buffer[1u << 16];
};

// Copies up to `len` bytes from `at` on, refilling the buffer from the file
// where it does not hold them; fewer only at the end of the file, -1 on an
// error before anything was copied.
long ReadAt(StreamState* s, uint64_t at, uint8_t* out, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    if (at < s->bufferPos || at >= s->bufferPos + s->held) {
      ssize_t got;
      do {
        got = pread(s->fd, s->buffer, sizeof s->buffer, static_cast<off_t>(at));
      } while (got < 0 && errno == EINTR);
      if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
      s->bufferPos = at;
      s->held = static_cast<std::size_t>(got);
      if (got == 0) break;
    }
    const std::size_t from = static_cast<std::size_t>(at - s->bufferPos);
    const std::size_t n = std::min(len - done, s->held - from);
    std::memcpy(out + done, s->buffer + from, n);
    at += n;
    done += n;
  }
  return static_cast<long>(done);
}

// Fills `buf` completely unless the file ends first: liblhasa takes a short
// read for the end of the data.
int StreamRead(void* handle, void* buf, size_t len) {
  auto* s = static_cast<StreamState*>(handle);
  const long got = ReadAt(s, s->cursor, static_cast<uint8_t*>(buf), len);
  if (got > 0) s->cursor += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

int StreamSkip(void* handle, size_t bytes) {
  static_cast<StreamState*>(handle)->cursor += bytes;
  return 1;
}

// Does nothing because the descriptor belongs to LzhArchive and must survive StartReader freeing
// the input stream.
void StreamClose(void*) {}

// The decoder's source: the member's compressed bytes and no further.
size_t DecoderRead(void* buf, size_t len, void* handle) {
  auto* s = static_cast<StreamState*>(handle);
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(len, s->dataEnd - s->dataPos));
  const long got = ReadAt(s, s->dataPos, static_cast<uint8_t*>(buf), n);
  if (got <= 0) return 0;
  s->dataPos += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

const LHAInputStreamType kStreamType = {StreamRead, StreamSkip, StreamClose};

}  // namespace

LzhArchive::~LzhArchive() {
  // The reader uses the input stream and that uses the state, so they are freed in this order,
  // users first.
  if (reader_ != nullptr) lha_reader_free(reader_);
  if (input_ != nullptr) lha_input_stream_free(input_);
  if (fd_ >= 0) close(fd_);
  delete static_cast<StreamState*>(stream_);
}

bool LzhArchive::Open(const std::string& path, std::string* error) {
  error->clear();
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  // Opening a folder read-only succeeds, so it has to be turned away here.
  if (!S_ISREG(st.st_mode)) {
    *error = "not a file";
    return false;
  }
  fileSize_ = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> head(static_cast<std::size_t>(std::min<uint64_t>(fileSize_, kMaxStubBytes + 4096)));
  std::size_t have = 0;
  while (have < head.size()) {
    ssize_t got = pread(fd_, head.data() + have, head.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  long start = FindArchiveStart(head.data(), have);
  // `error` stays empty here, which tells a file without an LZH header from one that could not be
  // read.
  if (start < 0) return false;
  start_ = next_ = static_cast<uint64_t>(start);
  stream_ = new StreamState;
  return StartReader(start_);
}

bool LzhArchive::StartReader(uint64_t offset) {
  if (reader_ != nullptr) lha_reader_free(reader_);
  if (input_ != nullptr) lha_input_stream_free(input_);
  reader_ = nullptr;
  auto* state = static_cast<StreamState*>(stream_);
  state->fd = fd_;
  state->cursor = offset;
  state->dataPos = state->dataEnd = offset;
  state->bufferPos = state->held = 0;
  input_ = lha_input_stream_new(&kStreamType, state);
  if (input_ == nullptr) return false;
  reader_ = lha_reader_new(input_);
  if (reader_ == nullptr) return false;
  lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
  return true;
}

bool LzhArchive::ReadOwnHeader(Entry* entry) {
  if (next_ >= fileSize_) return false;
  std::vector<uint8_t> head(static_cast<std::size_t>(std::min<uint64_t>(fileSize_ - next_, 1u << 16)));
  if (pread(fd_, head.data(), head.size(), static_cast<off_t>(next_)) != static_cast<ssize_t>(head.size()))
    return false;
  const std::size_t length = HeaderLength(head.data(), head.size());
  const std::size_t span = HeaderAndDataLength(head.data(), head.size());
  // Zero from either length function means the header is not usable. A header longer than the 64
  // KiB window is refused too, since the name is parsed from these bytes.
  if (length == 0 || span < length || length > head.size() || !LooksLikeHeader(head.data(), head.size()))
    return false;
  const uint8_t* d = head.data();
  const uint8_t level = d[20];
  uint8_t os = 0;
  // At level 1 the name starts at byte 22 and a two-byte CRC follows it, so an 8-byte name puts
  // the system byte at 24 + 8 = 32.
  if (level == 1 && 24u + d[21] < length) os = d[24 + d[21]];
  if (level >= 2) os = d[23];
  const std::string method(reinterpret_cast<const char*>(d + 2), 5);
  StoredName stored;
  if (!ReadStoredName(d, length, os, method == LHA_COMPRESS_TYPE_DIR, &stored)) return false;
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
  };
  entry->rawPath = stored.path;
  entry->name = archiver::MemberNameToUtf8(stored.path, stored.utf8);
  entry->link = stored.link;
  entry->target = stored.link ? archiver::MemberNameToUtf8(stored.target, stored.utf8) : std::string();
  entry->method = method;
  entry->directory = method == LHA_COMPRESS_TYPE_DIR && !stored.link;
  while (entry->directory && entry->name.size() > 1 && entry->name.back() == '/') entry->name.pop_back();
  entry->length = u32(11);
  entry->compressedLength = u32(7);
  entry->crc = 0;
  if (level >= 2) {
    // From level 2 on the field already holds Unix seconds.
    entry->mtime = u32(15);
  } else {
    // MS-DOS date and time, local time.
    const uint32_t dos = u32(15);
    struct tm when {};
    // The year field counts from 1980 and tm_year from 1900: 44 becomes 124, which is 2024. Months
    // go from 1-based to 0-based, and seconds are stored halved, so 29 means 58.
    when.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
    when.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
    when.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    when.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    when.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    when.tm_sec = static_cast<int>((dos & 0x1f) * 2);
    // Lets mktime work out whether daylight saving time applied on that date.
    when.tm_isdst = -1;
    entry->mtime = mktime(&when);
  }
  next_ += span;
  own_ = true;
  // StartReader frees the old reader, and the header it handed out must not be used after that.
  header_ = nullptr;
  return StartReader(next_);
}

bool LzhArchive::Next(Entry* entry) {
  if (ended_ || reader_ == nullptr) return false;
  own_ = false;
  auto* header = lha_reader_next_file(reader_);
  header_ = header;
  StoredName stored;
  // next_ still points at the header being read here, as it moves only on success; ReadOwnHeader
  // depends on that.
  if (header == nullptr || header->raw_data == nullptr ||
      !ReadStoredName(header->raw_data, header->raw_data_len, header->os_type,
                      std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0, &stored)) {
    // liblhasa stops at some headers that are whole; read those here and go on.
    if (ReadOwnHeader(entry)) return true;
    // A clean end is the end of the file or the zero byte that ends the
    // member list; anything else is a header that could not be read.
    ended_ = true;
    uint8_t byte = 0;
    if (next_ < fileSize_ && (pread(fd_, &byte, 1, static_cast<off_t>(next_)) != 1 || byte != 0)) {
      damaged_ = true;
    }
    header_ = nullptr;
    return false;
  }
  // Must match the bytes the member takes up in the file, because the fallback parser, the end
  // check and ReadData's cut-data check all work from next_.
  next_ += header->raw_data_len + header->compressed_length;
  entry->rawPath = stored.path;
  entry->name = archiver::MemberNameToUtf8(stored.path, stored.utf8);
  entry->link = stored.link;
  entry->target = stored.link ? archiver::MemberNameToUtf8(stored.target, stored.utf8) : std::string();
  entry->method.assign(header->compress_method, strnlen(header->compress_method, 5));
  entry->directory = entry->method == LHA_COMPRESS_TYPE_DIR && !stored.link;
  // A folder entry is stored as "name/"; the record names it without.
  while (entry->directory && entry->name.size() > 1 && entry->name.back() == '/') entry->name.pop_back();
  entry->length = header->length;
  entry->compressedLength = header->compressed_length;
  entry->crc = header->crc;
  entry->mtime = header->timestamp;
  return true;
}

DataPlace LzhArchive::Place() const {
  DataPlace place;
  place.own = own_;
  const auto* header = static_cast<const LHAFileHeader*>(header_);
  if (header == nullptr) return place;
  place.header = true;
  std::memcpy(place.method, header->compress_method, sizeof place.method);
  place.method[5] = 0;
  place.begin = next_ - header->compressed_length;
  place.end = next_;
  place.length = header->length;
  place.crc = header->crc;
  return place;
}

namespace {

// Decodes the member at `place` through the stream `state`.
DataResult Decode(const DataPlace& place, uint64_t fileSize, StreamState* state, const DataSink& sink) {
  // A member liblhasa would not read has no decoder behind it.
  if (place.own) return DataResult::kUnsupported;
  if (!place.header) return DataResult::kDamaged;
  if (place.end > fileSize) return DataResult::kDamaged;  // data cut short
  char method[6];
  std::memcpy(method, place.method, sizeof method);
  LHADecoderType* type = lha_decoder_for_name(method);
  if (type == nullptr) {
    // An empty member needs no decoder; its check is still made.
    if (place.length != 0) return DataResult::kUnsupported;
    return place.crc == 0 ? DataResult::kOk : DataResult::kDamaged;
  }
  // The member's own decoder, over its compressed bytes: it counts and
  // checksums what it puts out, so the check at the end is liblhasa's.
  state->dataPos = place.begin;
  state->dataEnd = place.end;
  std::unique_ptr<LHADecoder, void (*)(LHADecoder*)> decoder(
      lha_decoder_new(type, DecoderRead, state, place.length), lha_decoder_free);
  if (decoder == nullptr) return DataResult::kDamaged;
  static thread_local std::vector<uint8_t> buffer(1u << 16);
  for (;;) {
    const size_t got = lha_decoder_read(decoder.get(), buffer.data(), buffer.size());
    if (got == 0) break;
    if (!sink(buffer.data(), got)) return DataResult::kStopped;
  }
  if (lha_decoder_get_length(decoder.get()) != place.length ||
      lha_decoder_get_crc(decoder.get()) != place.crc) {
    return DataResult::kDamaged;
  }
  return DataResult::kOk;
}

}  // namespace

DataResult LzhArchive::ReadData(const DataPlace& place, const DataSink& sink) {
  // The header reader steps over the same bytes when it goes on; the
  // compressed bytes come from the buffer where the headers were read.
  return Decode(place, fileSize_, static_cast<StreamState*>(stream_), sink);
}

DataResult LzhArchive::ReadDataAlone(const DataPlace& place, const DataSink& sink) const {
  static thread_local std::unique_ptr<StreamState> own;
  if (own == nullptr) own = std::make_unique<StreamState>();
  own->fd = fd_;
  own->cursor = place.begin;
  own->bufferPos = own->held = 0;
  return Decode(place, fileSize_, own.get(), sink);
}

}  // namespace lzh
