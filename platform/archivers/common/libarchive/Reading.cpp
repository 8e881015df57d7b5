/*
 * Opens archives through libarchive with only one family's formats turned on, and does itself what
 * libarchive leaves out: checking gzip trailers, recovering RAR 4 names, and recognising RAR 5 end
 * headers and ZIPs without members. OpenRead comes first and picks the byte source, either
 * libarchive's own file reader or a GzipSource that feeds it decompressed blocks through a
 * callback. FormatMatches gives an answer only once the first header has been read, and EntryName
 * is then called for each entry in archive order. The gzip stream and the queued RAR 4 names live
 * in ReadArchive and are used up as reading goes on, so a reader serves one pass over one archive.
 */
#include "platform/archivers/common/libarchive/Reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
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

// Only `s` is lowered, and only in ASCII, so the suffix must be given in lower case.
bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
  // Without this the index below would wrap around for a name shorter than the suffix.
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
    // The name must be longer than the suffix, or nothing would be left of it: "DATA.TGZ" becomes
    // "DATA.tar" and "a.txt.gz" becomes "a.txt", but a file named just ".gz" falls through to
    // ".gz.out".
    if (EndsWithNoCase(name, suffix) && name.size() > suffix.size()) {
      return name.substr(0, name.size() - suffix.size()) + std::string(replacement);
    }
  }
  // With no known suffix to take off, one is added, so that the unpacked file does not share the
  // archive's name.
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
  // When the locale could not be made, old_ stays 0 and the destructor leaves the thread as it
  // was.
  if (utf8.value != static_cast<locale_t>(0)) old_ = uselocale(utf8.value);
}

Utf8Locale::~Utf8Locale() {
  // uselocale acts on the calling thread alone, so the guard must end on the thread that created
  // it.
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
      // The raw reader accepts any bytes as one member, which is why FormatMatches asks for more
      // than the format in this family.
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
  // The mask removes the variant bits, so ustar and pax archives both compare equal to
  // ARCHIVE_FORMAT_TAR.
  int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  switch (family) {
    case Family::kZip: return base == ARCHIVE_FORMAT_ZIP;
    case Family::kCab: return base == ARCHIVE_FORMAT_CAB;
    case Family::kRar: return base == ARCHIVE_FORMAT_RAR || base == ARCHIVE_FORMAT_RAR_V5;
    case Family::kTar:
      if (base == ARCHIVE_FORMAT_TAR) return true;
      // The count includes the plain file source: an uncompressed text file gives 1 and is
      // refused, a .bz2 file gives 2 and passes.
      return base == ARCHIVE_FORMAT_RAW && archive_filter_count(a) > 1 &&
             archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
  }
  return false;
}

bool FormatMatches(const ReadArchive& reader, Family family) {
  // GzipSource hands over bytes that are already decompressed, so libarchive counts no
  // decompressor and the rule for raw files would refuse a single .gz file.
  if (family == Family::kTar && reader.gzip.Active()) {
    int base = archive_format(reader.a) & ARCHIVE_FORMAT_BASE_MASK;
    return base == ARCHIVE_FORMAT_TAR || base == ARCHIVE_FORMAT_RAW;
  }
  return FormatMatches(reader.a, family);
}

// The fields keep their null and -1 defaults until Open has passed its checks, so a source that
// was never opened has nothing to release.
GzipSource::~GzipSource() {
  if (stream_ != nullptr) {
    inflateEnd(static_cast<z_stream*>(stream_));
    delete static_cast<z_stream*>(stream_);
  }
  if (fd_ >= 0) close(fd_);
  delete[] in_;
  delete[] out_;
}

bool GzipSource::Open(archive* a, const std::string& path, bool* opened) {
  *opened = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char magic[2];
  // pread leaves the file position at 0, so Next() later reads the header from its first byte. A
  // file shorter than two bytes counts as no gzip file.
  if (pread(fd, magic, 2, 0) != 2 || magic[0] != 0x1f || magic[1] != 0x8b) {
    close(fd);
    return false;
  }
  auto* z = new z_stream{};
  // 15 allows the largest window, and the added 16 makes zlib expect a gzip header and check the
  // trailer's CRC and length.
  if (inflateInit2(z, 15 + 16) != Z_OK) {
    delete z;
    close(fd);
    return false;
  }
  // Stored only now, so an early return leaves Active() false and the file can still go to
  // libarchive.
  fd_ = fd;
  stream_ = z;
  in_ = new unsigned char[kBlock];
  out_ = new unsigned char[kBlock];
  *opened = true;
  // libarchive already calls ReadCallback inside this call, so every field must be set before it.
  // It keeps `this`, so the source must stay where it is while `a` is in use.
  return archive_read_open(a, this, nullptr, ReadCallback, nullptr) == ARCHIVE_OK;
}

// The block handed out is out_ itself, which the next call overwrites.
la_ssize_t GzipSource::ReadCallback(archive* a, void* self, const void** buffer) {
  auto* source = static_cast<GzipSource*>(self);
  la_ssize_t got = source->Next();
  *buffer = source->out_;
  if (got < 0) archive_set_error(a, EIO, "%s", source->error_.c_str());
  return got;
}

la_ssize_t GzipSource::Next() {
  auto* z = static_cast<z_stream*>(stream_);
  // An error is final: later calls repeat it rather than go on with a broken stream.
  if (!error_.empty()) return -1;
  z->next_out = out_;
  z->avail_out = kBlock;
  // Loops until there is at least one byte of output, because a return of 0 tells libarchive that
  // the data has ended. A gzip member with no content therefore passes without ending the read.
  while (z->avail_out == kBlock && !ended_) {
    if (z->avail_in == 0 && !inputEnded_) {
      ssize_t got;
      do {
        got = read(fd_, in_, kBlock);
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        error_ = std::string("cannot read: ") + std::strerror(errno);
        return -1;
      }
      // At the end of the file avail_in becomes 0, and inflate then reports whether the stream was
      // complete.
      if (got == 0) inputEnded_ = true;
      z->next_in = in_;
      z->avail_in = static_cast<uInt>(got);
    }
    int r = inflate(z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      // Another member may follow; anything else after the trailer is
      // ignored, as gzip itself does with padding.
      if (z->avail_in == 0 && !inputEnded_) {
        ssize_t got;
        do {
          got = read(fd_, in_, kBlock);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) inputEnded_ = true;
        z->next_in = in_;
        z->avail_in = got > 0 ? static_cast<uInt>(got) : 0;
      }
      if (z->avail_in >= 2 && z->next_in[0] == 0x1f && z->next_in[1] == 0x8b) {
        // The reset keeps the unread input and the gzip mode, so the next member starts right
        // where this one ended.
        inflateReset(z);
      } else {
        // From now on the loop is not entered once its output is handed out, and Next() returns 0.
        ended_ = true;
      }
    } else if (r == Z_BUF_ERROR && z->avail_in == 0 && inputEnded_) {
      // inflate can go no further and the file has no more bytes, so the trailer was never
      // reached. While input remains, Z_BUF_ERROR is harmless and the loop goes on.
      error_ = "gzip data cut short";
      return -1;
    } else if (r != Z_OK && r != Z_BUF_ERROR) {
      // A wrong CRC or length in the trailer ends up here too, as zlib reports it as a data error.
      error_ = std::string("gzip data damaged: ") + (z->msg ? z->msg : "inflate failed");
      return -1;
    }
  }
  // With 64536 bytes of the 65536 still free, 1000 were produced.
  return static_cast<la_ssize_t>(kBlock - z->avail_out);
}

void GzipSource::Finish() {
  // Without a stream Next() would use a null pointer.
  if (fd_ < 0) return;
  while (Next() > 0) {
  }
}

// Looks for the header backwards from the end of the file and accepts it only if its size reaches
// exactly to the last byte and its CRC fits.
bool Rar5EndsWell(const std::string& path) {
  // The end-of-archive header: CRC-32, header size (a variable-length
  // integer), type 5, flags, end flags; the CRC covers size to the end.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  unsigned char tail[64];
  ssize_t n = 0;
  if (fstat(fd, &st) == 0) {
    // Only the last 64 bytes are examined; a shorter file is read from its start.
    off_t from = st.st_size > 64 ? st.st_size - 64 : 0;
    n = pread(fd, tail, static_cast<std::size_t>(st.st_size - from), from);
  }
  close(fd);
  // A header takes at least 7 bytes, so with fewer the loop does not run and the answer is false.
  // With n = 64 and a size of 3, it is found at p = 56: four CRC bytes, the size at 60, the type
  // at 61, and 64 - 61 = 3.
  for (ssize_t p = n - 7; p >= 0; --p) {
    uint64_t size = 0;
    ssize_t at = p + 4;
    int shift = 0;
    while (at < n && shift < 21) {
      // Each byte adds seven bits, lowest first, and a set top bit announces another: 0x83 0x01
      // gives 3 + 128 = 131. Three bytes are the most that are read.
      size |= static_cast<uint64_t>(tail[at] & 0x7f) << shift;
      shift += 7;
      if ((tail[at++] & 0x80) == 0) break;
    }
    // The bound is tested first, as tail[at] may lie past the bytes read.
    if (at >= n || static_cast<uint64_t>(n - at) != size || tail[at] != 5) continue;
    uint32_t stored =
        tail[p] | (tail[p + 1] << 8) | (tail[p + 2] << 16) | (static_cast<uint32_t>(tail[p + 3]) << 24);
    // Other bytes can happen to have this shape, so the CRC decides, and a mismatch lets the
    // search go on.
    if (crc32(0, tail + p + 4, static_cast<uInt>(n - p - 4)) == stored) return true;
  }
  return false;
}

bool IsRaw(archive* a) { return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW; }

std::string ErrorText(archive* a) {
  // libarchive returns null when no error text is set, and a std::string cannot be made from null.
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
  // A raw file has no member name of its own, so it is derived from the archive's.
  if (IsRaw(a)) return SingleFileName(archivePath);
  const char* raw = archive_entry_pathname(entry);
  // The name is null when it cannot be converted to the locale, so the UTF-8 form is tried before
  // settling for an empty name.
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  std::string name = GuessNameToUtf8(raw ? raw : "");
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Walks the block headers through a descriptor of its own, so libarchive's position does not move.
// When the file cannot be read, no names are stored and EntryName uses libarchive's form.
void Rar4Names::Read(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  auto readAt = [&](uint64_t at, void* into, std::size_t length) {
    return at + length <= size &&
           pread(fd, into, length, static_cast<off_t>(at)) == static_cast<ssize_t>(length);
  };
  // The marker, at the start or after a self-extractor's stub (first MiB).
  static const char kMarker[] = "Rar!\x1a\x07\x00";
  // The 7 extra bytes let a marker that starts right at 1 MiB still fit whole. The marker holds a
  // zero byte, so its length is given explicitly in the search.
  std::string head(static_cast<std::size_t>(std::min<uint64_t>(size, (1u << 20) + 7)), '\0');
  uint64_t pos = 0;
  if (!readAt(0, head.data(), head.size()) ||
      (pos = head.find(std::string_view(kMarker, 7))) == std::string::npos) {
    close(fd);
    return;
  }
  pos += 7;
  unsigned char h[40];
  // Block sizes come from the file, so the count puts a bound on the walk whatever they say.
  for (int blocks = 0; blocks < (1 << 20) && readAt(pos, h, 7); ++blocks) {
    const unsigned type = h[2];
    const unsigned flags = h[3] | (h[4] << 8);
    // Numbers are stored lowest byte first: 0x2d 0x00 is 45. The size covers the whole header,
    // including these 7 bytes.
    const unsigned headSize = h[5] | (h[6] << 8);
    // A smaller size cannot hold even the fixed part, and type 0x7b ends the archive.
    if (headSize < 7 || type == 0x7b) break;
    uint64_t addSize = 0;
    if (type == 0x74 && headSize >= 32 && readAt(pos, h, 32)) {
      addSize = h[7] | (h[8] << 8) | (h[9] << 16) | (static_cast<uint64_t>(h[10]) << 24);
      std::size_t nameAt = 32;
      if ((flags & 0x100) != 0 && readAt(pos, h, 40)) {  // 64-bit sizes
        // These four bytes are the upper half of the packed size: a 1 in h[32] adds 4294967296.
        // The eight extra bytes also move the name from 32 to 40.
        addSize |=
            static_cast<uint64_t>(h[32] | (h[33] << 8) | (h[34] << 16) | (static_cast<uint64_t>(h[35]) << 24))
            << 32;
        nameAt = 40;
      }
      const std::size_t nameSize = h[26] | (h[27] << 8);
      std::string raw(nameSize, '\0');
      // The name must lie inside its header, or bytes of the packed data would be taken for it.
      if ((flags & 0x200) == 0 && nameAt + nameSize <= headSize &&
          readAt(pos + nameAt, raw.data(), nameSize)) {
        std::string mangled = raw;
        // Repeats libarchive's replacement byte by byte to get the same key: 0x95 0x5C ("表")
        // becomes 0x95 0x2F, while `raw` keeps the true bytes.
        for (char& c : mangled) {
          if (c == '\\') c = '/';
        }
        // Different names can share one key, so they queue in archive order.
        names_[mangled].push_back(std::move(raw));
      }
    } else if ((flags & 0x8000) != 0 && readAt(pos + 7, h, 4)) {
      // The data size follows the common 7 bytes. Reading it overwrites h, which is why headSize
      // was taken before.
      addSize = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<uint64_t>(h[3]) << 24);
    }
    // A header of 45 bytes with 1000 bytes of data at 7 puts the next block at 1052.
    pos += headSize + addSize;
  }
  close(fd);
}

// Each call uses up one name, so it has to be made once per member and in archive order.
bool Rar4Names::Take(const std::string& mangled, std::string* raw) {
  auto found = names_.find(mangled);
  if (found == names_.end() || found->second.empty()) return false;
  *raw = std::move(found->second.front());
  found->second.pop_front();
  return true;
}

std::string EntryName(ReadArchive& reader, archive_entry* entry, const std::string& archivePath) {
  if ((archive_format(reader.a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAR &&
      archive_entry_pathname_utf8(entry) == nullptr) {
    const char* mangled = archive_entry_pathname(entry);
    if (!reader.rar4NamesRead) {
      // Set before reading, so a file that yields no names is not read again for each member.
      reader.rar4NamesRead = true;
      reader.rar4Names.Read(archivePath);
    }
    std::string raw;
    if (mangled != nullptr && reader.rar4Names.Take(mangled, &raw)) {
      // Decoding comes before the backslashes are replaced: by then a 0x5C that was half of a
      // character is gone, and those left are separators.
      std::string name = GuessNameToUtf8(raw);
      for (char& c : name) {
        if (c == '\\') c = '/';
      }
      return name;
    }
  }
  return EntryName(reader.a, entry, archivePath);
}

std::string Method(archive* a, archive_entry* entry) {
  int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  if (base == ARCHIVE_FORMAT_ZIP) {
    // libarchive gives a ZIP entry's method only in the format name, which changes with the
    // current entry.
    std::string name = archive_format_name(a) ? archive_format_name(a) : "";
    if (name.find("uncompressed") != std::string::npos) return "store";
    if (name.find("deflation") != std::string::npos) return "deflate";
    return "zip";
  }
  if (archive_entry_filetype(entry) == AE_IFDIR) return "";
  const char* filter = archive_filter_name(a, 0);
  // A count above 1 means a decompressor is at work, so a compressed tar reports that one, not
  // "tar".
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
int OpenRead(ReadArchive& reader, Family family, const std::string& path, std::string* error,
             bool checkGzip) {
  // The formats and decompressors must be turned on before opening, since libarchive picks the
  // decompressor while it opens.
  Enable(reader.a, family);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot open " + path + ": " + std::strerror(errno ? errno : ENOENT);
    return ARCHIVER_ERROR_NOT_FOUND;
  }
  bool opened = false;
  // There are three outcomes: success ends here, a failure after the gzip stream was set up is
  // damage, and a file that GzipSource did not take goes on to libarchive.
  if (checkGzip && family == Family::kTar && reader.gzip.Open(reader.a, path, &opened)) return ARCHIVER_OK;
  if (opened) {
    *error = "cannot read " + path + ": " + ErrorText(reader.a);
    return ARCHIVER_ERROR_DAMAGED;
  }
  if (archive_read_open_filename(reader.a, path.c_str(), kBlock) != ARCHIVE_OK) {
    // Asked only after libarchive has refused the file, so ordinary ZIPs are not read twice.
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
  // Room for the largest end record: 22 fixed bytes and a comment whose 16-bit length allows
  // 65535.
  unsigned char data[22 + 65535];
  std::size_t size = std::fread(data, 1, sizeof data, file);
  // One more byte than the buffer holds means that the file is more than an end record.
  bool more = std::fgetc(file) != EOF;
  std::fclose(file);
  if (more || size < 22 || std::memcmp(data, "PK\5\6", 4) != 0) return false;
  auto word = [&](std::size_t at) { return data[at] | (data[at + 1] << 8); };
  // Counts, directory size and offset must all be 0, and the comment must fill the rest exactly: a
  // length of 30 needs a file of 52 bytes.
  return word(8) == 0 && word(10) == 0 && word(12) == 0 && word(14) == 0 && word(16) == 0 && word(18) == 0 &&
         22 + static_cast<std::size_t>(word(20)) == size;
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
  // The sign is tested before the cast, which would turn a negative count into a huge one.
  return read > 0 && static_cast<uint64_t>(read) > limit;
}

}  // namespace archiver::la
