#include "platform/archivers/common/libarchive/Reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/Walk.h"

namespace archiver::la {

namespace {

bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The name of the file inside a single compressed file: the archive's name
// without ".gz", ".Z", ".bz2" (".tgz"/".taz" become ".tar").
std::string SingleFileName(const std::string& archivePath) {
  std::string name = GuessNameToUtf8(BaseName(archivePath));
  static const std::pair<std::string_view, std::string_view> kSuffixes[] = {
      {".tgz", ".tar"}, {".taz", ".tar"}, {".tbz", ".tar"}, {".tbz2", ".tar"},
      {".gz", ""},      {".bz2", ""},     {".z", ""}};
  for (const auto& [suffix, replacement] : kSuffixes) {
    if (EndsWithNoCase(name, suffix) && name.size() > suffix.size()) {
      return name.substr(0, name.size() - suffix.size()) + std::string(replacement);
    }
  }
  return name + ".out";
}

}  // namespace

Utf8Locale::Utf8Locale() {
  // Made once, freed when the library is unloaded.
  static struct Holder {
    locale_t value = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ~Holder() {
      if (value != static_cast<locale_t>(0)) freelocale(value);
    }
  } utf8;
  if (utf8.value != static_cast<locale_t>(0)) old_ = uselocale(utf8.value);
}

Utf8Locale::~Utf8Locale() {
  if (old_ != static_cast<locale_t>(0)) uselocale(old_);
}

void Enable(archive* a, Family family) {
  switch (family) {
    case Family::kZip:
      // The central directory is the truth (and finds archives behind a
      // self-extractor stub); an archive without one is damaged.
      archive_read_support_format_zip_seekable(a);
      break;
    case Family::kCab: archive_read_support_format_cab(a); break;
    case Family::kRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case Family::kTar:
      archive_read_support_format_tar(a);
      archive_read_support_format_raw(a);
      archive_read_support_filter_gzip(a);
      archive_read_support_filter_bzip2(a);
      archive_read_support_filter_compress(a);
      break;
  }
  // No header charset is set: names marked UTF-8 (or stored as Unicode)
  // come out as UTF-8 and every other name as its raw bytes, which
  // EntryName reads as CP932 unless they are valid UTF-8.
}

// True when what libarchive recognised belongs to the family: a raw
// (single) file counts for tar only when a decompressor was involved.
bool FormatMatches(archive* a, Family family) {
  int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  switch (family) {
    case Family::kZip: return base == ARCHIVE_FORMAT_ZIP;
    case Family::kCab: return base == ARCHIVE_FORMAT_CAB;
    case Family::kRar: return base == ARCHIVE_FORMAT_RAR || base == ARCHIVE_FORMAT_RAR_V5;
    case Family::kTar:
      if (base == ARCHIVE_FORMAT_TAR) return true;
      return base == ARCHIVE_FORMAT_RAW && archive_filter_count(a) > 1 &&
             archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
  }
  return false;
}

bool IsRaw(archive* a) { return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW; }

std::string ErrorText(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The member's name in UTF-8 with "/" separators ("\" separates too, as
// on the systems that wrote these archives; in UTF-8 a 0x5C byte is always
// a backslash, never the second byte of a character).
std::string EntryName(archive* a, archive_entry* entry, const std::string& archivePath) {
  if (IsRaw(a)) return SingleFileName(archivePath);
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  std::string name = GuessNameToUtf8(raw ? raw : "");
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::string Method(archive* a, archive_entry* entry) {
  int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  if (base == ARCHIVE_FORMAT_ZIP) {
    std::string name = archive_format_name(a) ? archive_format_name(a) : "";
    if (name.find("uncompressed") != std::string::npos) return "store";
    if (name.find("deflation") != std::string::npos) return "deflate";
    return "zip";
  }
  if (archive_entry_filetype(entry) == AE_IFDIR) return "";
  const char* filter = archive_filter_name(a, 0);
  if (archive_filter_count(a) > 1 && filter) return filter;
  switch (base) {
    case ARCHIVE_FORMAT_CAB: return "cab";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return "rar";
    case ARCHIVE_FORMAT_TAR: return "tar";
  }
  return "";
}

// Opens `path` for reading with the family's readers. ARCHIVER_OK, or
// _NOT_FOUND when the file cannot be opened.
int OpenRead(ReadArchive& reader, Family family, const std::string& path, std::string* error) {
  Enable(reader.a, family);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot open " + path + ": " + std::strerror(errno ? errno : ENOENT);
    return ARCHIVER_ERROR_NOT_FOUND;
  }
  if (archive_read_open_filename(reader.a, path.c_str(), kBlock) != ARCHIVE_OK) {
    if (family == Family::kZip && IsEmptyZip(path)) {
      reader.empty = true;
      return ARCHIVER_OK;
    }
    *error = "cannot read " + path + ": " + ErrorText(reader.a);
    return ARCHIVER_ERROR_DAMAGED;
  }
  return ARCHIVER_OK;
}

bool IsEmptyZip(const std::string& path) {
  // The end record: "PK\5\6", disk numbers, member counts (2 + 2 bytes),
  // directory size and offset (4 + 4), comment length (2), the comment.
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char data[22 + 65535];
  std::size_t size = std::fread(data, 1, sizeof data, file);
  bool more = std::fgetc(file) != EOF;
  std::fclose(file);
  if (more || size < 22 || std::memcmp(data, "PK\5\6", 4) != 0) return false;
  auto word = [&](std::size_t at) { return data[at] | (data[at + 1] << 8); };
  return word(8) == 0 && word(10) == 0 && word(12) == 0 && word(14) == 0 && word(16) == 0 && word(18) == 0 &&
         static_cast<std::size_t>(22 + word(20)) == size;
}

bool Selected(const ParsedCommand& command, const std::string& name) {
  if (command.members.empty()) return true;
  for (const std::string& pattern : command.members) {
    if (MatchPattern(pattern, name)) return true;
  }
  return false;
}

bool ReadTooMuch(archive* a, uint64_t limit) {
  la_int64_t read = archive_filter_bytes(a, 0);
  return read > 0 && static_cast<uint64_t>(read) > limit;
}

}  // namespace archiver::la
