// What the engine's parts share for reading archives with libarchive: the
// UTF-8 locale guard, the reader and its set-up per family, and names.
// Internal to the engine.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

struct ReadArchive {
  archive* a = archive_read_new();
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
// The compression method for the member record.
std::string Method(archive* a, archive_entry* entry);
// True for a ZIP that holds nothing but its end record with no members.
bool IsEmptyZip(const std::string& path);
// Opens `path` for reading with the family's readers: ARCHIVER_OK (with
// `reader.empty` set for an empty ZIP),
// _NOT_FOUND when the file cannot be opened, _DAMAGED when libarchive
// cannot start reading it.
int OpenRead(ReadArchive& reader, Family family, const std::string& path, std::string* error);
// True when reading has decompressed more than `limit` bytes: even members
// that are skipped cost their decompression, so a walk or an unpack that
// skips through a bomb stops here.
bool ReadTooMuch(archive* a, uint64_t limit);
// True when the command names no members or one of its names matches.
bool Selected(const ParsedCommand& command, const std::string& name);

}  // namespace archiver::la
