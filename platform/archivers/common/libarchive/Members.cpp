// Member lists for the walk, and the tar type probe.
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/libarchive/Libarchive.h"
#include "platform/archivers/common/libarchive/Reading.h"

namespace archiver::la {

HARC OpenWalk(WalkTable& table, Family family, const char* path) {
  if (path == nullptr) return 0;
  Utf8Locale locale;
  ReadArchive reader;
  std::string error;
  if (OpenRead(reader, family, path, &error) != ARCHIVER_OK) return 0;
  // An empty ZIP has no header to read, so it is registered at once as a valid list of no members.
  if (reader.empty) return table.Open({});
  std::vector<Member> members;
  bool recognised = false;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      // When the end comes before a first member, the format has not been checked yet, so it is
      // judged here; an archive recognised at that point gives an empty list.
      recognised = recognised || FormatMatches(reader.a, family);
      break;
    }
    if (r < ARCHIVE_WARN) break;  // damaged: keep what was read, if anything
    // libarchive settles on a format while it reads the first header, so the family check has to
    // wait until then; later members skip it.
    if (!recognised) {
      if (!FormatMatches(reader.a, family)) return 0;
      recognised = true;
    }
    // Filter bytes count data after decompression, so a small file that expands enormously is
    // stopped too.
    if (members.size() >= ARCHIVER_BUDGET_MEMBERS || ReadTooMuch(reader.a, 2 * ARCHIVER_BUDGET_BYTES))
      return 0;
    Member member;
    member.name = EntryName(reader, entry, path);
    while (member.name.size() > 1 && member.name.back() == '/') member.name.pop_back();  // folders: no "/"
    if (archive_entry_size_is_set(entry))
      member.originalSize = static_cast<uint64_t>(archive_entry_size(entry));
    int type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) member.attributes |= ARCHIVER_ATTR_DIRECTORY;
    if (type == AE_IFLNK) member.attributes |= ARCHIVER_ATTR_SYMLINK;
    if (archive_entry_mtime_is_set(entry)) member.mtime = archive_entry_mtime(entry);
    member.method = Method(reader.a, entry);
    members.push_back(std::move(member));
    if (IsRaw(reader.a)) break;  // a single file has one member; do not decompress it
  }
  // Damage before the first accepted header leaves `recognised` false and gives 0, while damage
  // after two members still registers those two.
  if (!recognised) return 0;
  return table.Open(std::move(members));
}

int TarArchiveType(const char* path) {
  if (path == nullptr) return 0;
  Utf8Locale locale;
  ReadArchive reader;
  std::string error;
  if (OpenRead(reader, Family::kTar, path, &error) != ARCHIVER_OK) return 0;
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(reader.a, &entry);
  if (r < ARCHIVE_WARN && r != ARCHIVE_EOF) return 0;
  if (!FormatMatches(reader.a, Family::kTar)) return 0;
  bool single = IsRaw(reader.a);
  // Filter 0 is the decompressor next to the format reader: gzip around a tar gives 2, gzip around
  // other data comes through the raw reader and gives 4.
  switch (archive_filter_code(reader.a, 0)) {
    case ARCHIVE_FILTER_NONE: return single ? 0 : 1;
    case ARCHIVE_FILTER_GZIP: return single ? 4 : 2;
    case ARCHIVE_FILTER_COMPRESS: return single ? 5 : 3;
    case ARCHIVE_FILTER_BZIP2: return single ? 7 : 6;
  }
  return 0;
}

}  // namespace archiver::la
