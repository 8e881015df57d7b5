// What the engine's parts share for reading archives with libarchive: the
// UTF-8 locale guard, the reader and its set-up per family, and names.
// Internal to the engine.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

namespace archiver::la {

// libarchive converts names by the character type of the calling thread's
// locale. For the length of one call this thread reads UTF-8, whatever the
// program set for itself, so names stored as UTF-8 or Unicode come out as
// UTF-8 and other names as their raw bytes.
class Utf8Locale {
 public:
  Utf8Locale();
  ~Utf8Locale();
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t old_ = static_cast<locale_t>(0);
};

// A gzip file decompressed here rather than by libarchive, which does not
// check the gzip trailer: a CRC or length that does not match, or a stream
// cut short, is an error (Failed()) instead of a quiet end of the data.
// Concatenated gzip members are read one after the other.
class GzipSource {
 public:
  GzipSource() = default;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;
  ~GzipSource();

  // Opens `path` when it starts with the gzip magic and hands it to `a`.
  // False when it is no gzip file (nothing is opened then) or the open failed
  // (`*opened` tells which).
  bool Open(archive* a, const std::string& path, bool* opened);
  bool Active() const { return fd_ >= 0; }
  // Decompresses what libarchive did not ask for, to check the trailer.
  void Finish();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  static la_ssize_t ReadCallback(archive* a, void* self, const void** buffer);
  // Fills out_ with the next decompressed bytes: their count, 0 at the end,
  // -1 on an error.
  la_ssize_t Next();

  int fd_ = -1;
  void* stream_ = nullptr;  // the z_stream
  bool ended_ = false;      // the last member's trailer was read
  bool inputEnded_ = false;
  std::string error_;
  unsigned char* in_ = nullptr;
  unsigned char* out_ = nullptr;
};

// The raw name bytes of a RAR 4 archive's members stored without the
// Unicode flag, found by libarchive's form of them: libarchive turns every
// 0x5C byte into "/" before the name is decoded, which breaks CP932 names
// whose second byte is 0x5C ("表", "ソ"). Read from the headers once.
class Rar4Names {
 public:
  // Reads the file headers of `path` (after a self-extractor's stub).
  void Read(const std::string& path);
  // The raw bytes of the next member whose libarchive name is `mangled`;
  // false when there is none.
  bool Take(const std::string& mangled, std::string* raw);

 private:
  std::unordered_map<std::string, std::deque<std::string>> names_;
};

struct ReadArchive {
  archive* a = archive_read_new();
  bool rar4NamesRead = false;
  Rar4Names rar4Names;
  GzipSource gzip;  // declared after `a`: freed before it
  // A ZIP with no members at all, which libarchive does not recognise:
  // nothing is read from `a` then.
  bool empty = false;
  ~ReadArchive() { archive_read_free(a); }
  ReadArchive() = default;
  ReadArchive(const ReadArchive&) = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;
};

// The block size for reading archive files.
constexpr std::size_t kBlock = 1 << 16;

// Turns on the readers (and for tar the decompressors) of a family.
void Enable(archive* a, Family family);
// True when what libarchive recognised belongs to the family: a raw
// (single) file counts for tar only when a decompressor was involved.
bool FormatMatches(archive* a, Family family);
// True for a single compressed file (libarchive's raw format).
bool IsRaw(archive* a);
std::string ErrorText(archive* a);
// The last step of a "/" separated path.
std::string BaseName(const std::string& path);
// The member's name in UTF-8 with "/" separators.
std::string EntryName(archive* a, archive_entry* entry, const std::string& archivePath);
// The same, with RAR 4 names decoded from their raw bytes.
std::string EntryName(ReadArchive& reader, archive_entry* entry, const std::string& archivePath);
// The compression method for the member record.
std::string Method(archive* a, archive_entry* entry);
// True for a ZIP that holds nothing but its end record with no members.
bool IsEmptyZip(const std::string& path);
// Opens `path` for reading with the family's readers: ARCHIVER_OK (with
// `reader.empty` set for an empty ZIP),
// _NOT_FOUND when the file cannot be opened, _DAMAGED when libarchive
// cannot start reading it.
// With `checkGzip`, a tar family file in gzip is decompressed by GzipSource.
int OpenRead(ReadArchive& reader, Family family, const std::string& path, std::string* error,
             bool checkGzip = false);
// FormatMatches for a reader that may decompress gzip itself.
bool FormatMatches(const ReadArchive& reader, Family family);
// True when the RAR 5 file `path` ends with a whole end-of-archive header.
bool Rar5EndsWell(const std::string& path);
// True when reading has decompressed more than `limit` bytes: even members
// that are skipped cost their decompression, so a walk or an unpack that
// skips through a bomb stops here.
bool ReadTooMuch(archive* a, uint64_t limit);
// True when the command names no members or one of its names matches.
bool Selected(const ParsedCommand& command, const std::string& name);

}  // namespace archiver::la
