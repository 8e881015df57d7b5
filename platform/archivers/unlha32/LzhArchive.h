// One LZH archive opened for reading: liblhasa's reader over a file
// descriptor, started at the first member header (after a self-extractor's
// stub when there is one), with each member's stored path read from its raw
// header (LzhHeader.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// liblhasa's own names for its types.
struct _LHAReader;       // NOLINT(bugprone-reserved-identifier)
struct _LHAInputStream;  // NOLINT(bugprone-reserved-identifier)

namespace lzh {

// One member as the archive stores it.
struct Entry {
  std::string rawPath;  // stored path, raw bytes, "/" separated
  std::string name;     // the same in UTF-8
  std::string target;   // link target in UTF-8, for a link
  bool directory = false;
  bool link = false;
  std::string method;  // "-lh5-"
  uint64_t length = 0;
  uint64_t compressedLength = 0;
  uint16_t crc = 0;
  int64_t mtime = 0;
};

// How a member's data came out.
enum class DataResult { kOk, kDamaged, kUnsupported, kStopped };

// Where a member's compressed data lies and what it must decode to: all it
// takes to decode the member later, or on another thread.
struct DataPlace {
  bool header = false;  // a member header was read
  bool own = false;     // a header liblhasa refuses (no decoder behind it)
  char method[6] = {};  // "-lh5-"
  uint64_t begin = 0;   // the compressed bytes, [begin, end) in the file
  uint64_t end = 0;
  uint64_t length = 0;  // decoded
  uint16_t crc = 0;
};

// Takes a member's decoded bytes in pieces; false to stop.
using DataSink = std::function<bool(const uint8_t* data, std::size_t size)>;

class LzhArchive {
 public:
  LzhArchive() = default;
  LzhArchive(const LzhArchive&) = delete;
  LzhArchive& operator=(const LzhArchive&) = delete;
  ~LzhArchive();

  // Opens the file and finds its first member header. False when the file
  // cannot be read (`error` says why) or holds no LZH header (`error`
  // empty).
  bool Open(const std::string& path, std::string* error);

  // Reads the next member header into `entry`. False at the end of the
  // archive; Damaged() then says whether the end was a clean one.
  bool Next(Entry* entry);
  // True when the member list ended in bytes that are no header (a cut or
  // broken archive).
  bool Damaged() const { return damaged_; }

  // The place of the current member's data.
  DataPlace Place() const;
  // Decompresses the member at `place`, handing the bytes to `sink` in
  // pieces; `sink` returns false to stop. Checks the length and the CRC at
  // the end (liblhasa's own check). Reads through the archive's stream,
  // on the thread that walks the headers.
  DataResult ReadData(const DataPlace& place, const DataSink& sink);
  // The same through a stream of the calling thread's own: safe on any
  // thread while the archive is open.
  DataResult ReadDataAlone(const DataPlace& place, const DataSink& sink) const;

 private:
  // Reads the header at next_ from its bytes, for the headers liblhasa
  // refuses although they are whole (a folder entry named in the file-name
  // field, an empty name); false when the bytes are no header.
  bool ReadOwnHeader(Entry* entry);
  // Starts liblhasa's reader afresh at `offset`.
  bool StartReader(uint64_t offset);

  int fd_ = -1;
  uint64_t fileSize_ = 0;
  uint64_t start_ = 0;
  uint64_t next_ = 0;  // where the header after the current member begins
  bool damaged_ = false;
  bool ended_ = false;
  bool own_ = false;        // the current member was read by ReadOwnHeader
  void* stream_ = nullptr;  // the input stream's state (LzhArchive.cpp)
  _LHAInputStream* input_ = nullptr;
  _LHAReader* reader_ = nullptr;
  void* header_ = nullptr;  // the current LHAFileHeader
};

}  // namespace lzh
