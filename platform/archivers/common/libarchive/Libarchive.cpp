/*
 * Unpacks, lists, packs and trims archives through libarchive. Extraction reads one header at a
 * time, converts and checks the member's name, applies the overwrite rule and hands the data to a
 * libarchive disk writer. Listing and tar detection stop at the headers. Packing and removing
 * share one path that writes a temporary file and renames it over the archive only if every step
 * succeeded. Both kinds of run count members and bytes against a Budget and merge problems into
 * one result code, so some failures cost a single member and others end the run. Each entry point
 * holds a Utf8Locale while it works.
 */
#include "platform/archivers/common/libarchive/Libarchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glob.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/SafePath.h"

namespace archiver::la {

namespace {

// libarchive converts names by the character type of the calling thread's
// locale. For the length of one call this thread reads UTF-8, whatever the
// program set for itself, so CP932 names come out as UTF-8.
class Utf8Locale {
 public:
  // uselocale returns the locale that was active, which the destructor puts back. If newlocale
  // failed, old_ stays zero and the thread's locale is left as it was.
  Utf8Locale() {
    // Made once, freed when the library is unloaded.
    static struct Holder {
      // Only the character type is taken from C.UTF-8. With no base locale given, the other
      // categories are those of the plain "C" locale while this one is active.
      locale_t value = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
      ~Holder() {
        if (value != static_cast<locale_t>(0)) freelocale(value);
      }
    } utf8;
    if (utf8.value != static_cast<locale_t>(0)) old_ = uselocale(utf8.value);
  }
  ~Utf8Locale() {
    if (old_ != static_cast<locale_t>(0)) uselocale(old_);
  }
  // A copy would restore the old locale a second time, possibly after the thread had moved on to
  // another one.
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t old_ = static_cast<locale_t>(0);
};

// Owns a reader. archive_read_free also closes the file, so the many early returns need no cleanup
// of their own.
struct ReadArchive {
  archive* a = archive_read_new();
  ~ReadArchive() { archive_read_free(a); }
};

// Owns the writer that turns entries into files on disk. It lives as long as the Extraction, and
// members pass through it one after another.
struct DiskWriter {
  archive* a = archive_write_disk_new();
  ~DiskWriter() { archive_write_free(a); }
};

// 65536 bytes: the read size handed to libarchive and the size of the copy buffers when packing.
constexpr std::size_t kBlock = 1 << 16;

// Registers only the readers of one family, so a file of another family is not quietly accepted.
// It must run before the archive is opened, because filters are chosen at that point.
void Enable(archive* a, Family family) {
  switch (family) {
    case Family::kZip:
      // The central directory is the truth (and finds archives behind a
      // self-extractor stub); an archive without one is damaged.
      archive_read_support_format_zip_seekable(a);
      break;
    case Family::kCab:
      archive_read_support_format_cab(a);
      break;
    case Family::kRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case Family::kTar:
      archive_read_support_format_tar(a);
      // The raw reader takes nearly any data as one unnamed member and bids lowest, so a real tar
      // still wins. Because it is so permissive, callers must check FormatMatches after the first
      // header.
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
  // The mask drops the variant bits, so ustar and pax archives both compare equal to
  // ARCHIVE_FORMAT_TAR. The format is known only once a header has been read.
  int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  switch (family) {
    case Family::kZip:
      return base == ARCHIVE_FORMAT_ZIP;
    case Family::kCab:
      return base == ARCHIVE_FORMAT_CAB;
    case Family::kRar:
      return base == ARCHIVE_FORMAT_RAR || base == ARCHIVE_FORMAT_RAR_V5;
    case Family::kTar:
      if (base == ARCHIVE_FORMAT_TAR) return true;
      // libarchive counts the plain file source as a filter too: an uncompressed file has a count
      // of 1, a gzip file 2. Without this test any text file would pass as a tar family member.
      return base == ARCHIVE_FORMAT_RAW && archive_filter_count(a) > 1 &&
             archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
  }
  return false;
}

bool IsRaw(archive* a) { return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW; }

// libarchive returns null when no error text is set, and a std::string must not be built from
// null.
std::string ErrorText(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// A path that ends in "/" gives an empty string, and a path without "/" comes back whole.
std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the letters of s are lowered, so the suffix must be given in lower case. ".z" therefore
// matches both "FILE.Z" and "file.z".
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
    // The strict size test keeps something in front of the suffix: "LOG.TGZ" becomes "LOG.tar",
    // but a file named just ".gz" falls through and becomes ".gz.out".
    if (EndsWithNoCase(name, suffix) && name.size() > suffix.size()) {
      return name.substr(0, name.size() - suffix.size()) + std::string(replacement);
    }
  }
  // With no known suffix to cut, ".out" keeps the result different from the archive's own name.
  return name + ".out";
}

// The member's name in UTF-8 with "/" separators ("\" separates too, as
// on the systems that wrote these archives; in UTF-8 a 0x5C byte is always
// a backslash, never the second byte of a character).
std::string EntryName(archive* a, archive_entry* entry, const std::string& archivePath) {
  // The raw reader supplies only a placeholder name, so the name comes from the archive's path
  // instead.
  if (IsRaw(a)) return SingleFileName(archivePath);
  const char* raw = archive_entry_pathname(entry);
  // The first getter gives null when the name cannot be expressed in the thread's locale. The
  // UTF-8 form is then tried before settling for an empty name.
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
    // For zip, libarchive puts the method of the latest header into the format name, as in "ZIP
    // 2.0 (deflation)", which gives "deflate" here. The call must therefore come before the next
    // header is read.
    std::string name = archive_format_name(a) ? archive_format_name(a) : "";
    if (name.find("uncompressed") != std::string::npos) return "store";
    if (name.find("deflation") != std::string::npos) return "deflate";
    return "zip";
  }
  if (archive_entry_filetype(entry) == AE_IFDIR) return "";
  const char* filter = archive_filter_name(a, 0);
  // A count above 1 means a compression filter is in use, so a gzip-compressed tar reports "gzip"
  // rather than "tar".
  if (archive_filter_count(a) > 1 && filter) return filter;
  switch (base) {
    case ARCHIVE_FORMAT_CAB:
      return "cab";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return "rar";
    case ARCHIVE_FORMAT_TAR:
      return "tar";
  }
  return "";
}

// Opens `path` for reading with the family's readers. ARCHIVER_OK, or
// _NOT_FOUND when the file cannot be opened.
int OpenRead(ReadArchive& reader, Family family, const std::string& path, std::string* error) {
  // Readers are registered first, then the path is tested with stat, then opened. Turning away
  // anything but a regular file beforehand also avoids blocking on a named pipe.
  Enable(reader.a, family);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot open " + path + ": " + std::strerror(errno ? errno : ENOENT);
    return ARCHIVER_ERROR_NOT_FOUND;
  }
  // A file that exists but that libarchive cannot open or read gives ARCHIVER_ERROR_DAMAGED.
  // Success here says nothing yet about the format, which is settled at the first header.
  if (archive_read_open_filename(reader.a, path.c_str(), kBlock) != ARCHIVE_OK) {
    *error = "cannot read " + path + ": " + ErrorText(reader.a);
    return ARCHIVER_ERROR_DAMAGED;
  }
  return ARCHIVER_OK;
}

// Separates trouble with the disk or its permissions, which would hit later members too and ends
// the run, from libarchive declining one entry, which Member turns into a refusal.
bool IsWriteFailure(int err) {
  return err == ENOSPC || err == EDQUOT || err == EROFS || err == EACCES || err == EPERM || err == EIO ||
         err == EFBIG;
}

// An empty member list selects everything. Packer::Run returns early on an empty list, so a
// removal never reaches this case.
bool Selected(const ParsedCommand& command, const std::string& name) {
  if (command.members.empty()) return true;
  for (const std::string& pattern : command.members) {
    if (MatchPattern(pattern, name)) return true;
  }
  return false;
}

// One unpack run: the archive, the destination, the counters and the code.
class Extraction {
 public:
  Extraction(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log)
      : family_(family), command_(command), options_(options), log_(log), budget_(LimitsFor(command)) {}

  int Run();

 private:
  // Handles one member; false when the command must stop.
  bool Member(archive* a, archive_entry* entry);
  // Returns true on purpose: a refused member marks the run as unsafe, but the loop goes on with
  // the next one.
  bool Refuse(const std::string& name, const std::string& why) {
    log_.Line("refused " + name + ": " + why);
    code_ = Worse(code_, ARCHIVER_ERROR_UNSAFE);
    return true;
  }
  // The counterpart of Refuse: returns false, which callers pass up to end the loop in Run.
  bool Fail(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return false;
  }
  // Copies the member's data to disk; false when the command must stop.
  bool CopyData(archive* a, const std::string& name, const std::string& full, bool* memberFailed);

  Family family_;
  // Held by reference, like the log, so both must outlive the run. The options are copied.
  const ParsedCommand& command_;
  ExtractOptions options_;
  OutputLog& log_;
  Budget budget_;
  Destination destination_;
  DiskWriter disk_;
  int code_ = ARCHIVER_OK;
  uint64_t files_ = 0;
  // Set as soon as a name is selected, even if that member is then refused or skipped, so "no
  // member matches" is reported only when the names fitted nothing.
  bool matched_ = false;
  // Folder times wait here until all members are handled, because creating a file inside a folder
  // changes the folder's own time.
  std::vector<std::pair<std::string, int64_t>> folderTimes_;
};

// The archive is opened before the destination, so an unreadable archive returns without touching
// destination_. After that, problems gather in code_, and the folder times and the final count are
// handled even when the loop stopped early.
int Extraction::Run() {
  ReadArchive reader;
  std::string error;
  int code = OpenRead(reader, family_, command_.archive, &error);
  if (code != ARCHIVER_OK) {
    log_.Line(error);
    return code;
  }
  if (!destination_.Open(command_.destination, &error)) {
    log_.Line(error);
    return ARCHIVER_ERROR_WRITE;
  }
  // libarchive adds its own checks against writing through symbolic links and against ".." steps.
  // Owner and full permission restoring are not requested, so files belong to the running user and
  // the umask applies.
  int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
  // Absolute names are refused before libarchive sees them; the path it gets
  // is the checked name prefixed with the (absolute) destination, so its own
  // absolute-path refusal cannot be used here.
  archive_write_disk_set_options(disk_.a, flags);

  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      // No header was seen, so the format has not been checked yet. An empty archive of the right
      // family passes and gives "0 file(s) extracted".
      if (first && !FormatMatches(reader.a, family_)) {
        Fail(ARCHIVER_ERROR_DAMAGED, "not an archive of this kind: " + command_.archive);
      }
      break;
    }
    // libarchive's codes fall with severity: ARCHIVE_WARN is -20, ARCHIVE_FAILED -25 and
    // ARCHIVE_FATAL -30. An entry that came with a mere warning is still used.
    if (r < ARCHIVE_WARN) {
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + ErrorText(reader.a));
      break;
    }
    if (first && !FormatMatches(reader.a, family_)) {
      Fail(ARCHIVER_ERROR_DAMAGED, "not an archive of this kind: " + command_.archive);
      break;
    }
    first = false;
    if (!Member(reader.a, entry)) break;
  }
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) {
    destination_.SetTime(it->first, it->second);
  }
  // Reported only if nothing else went wrong, so damage or a budget stop is not hidden behind a
  // missing match.
  if (!command_.members.empty() && !matched_ && code_ == ARCHIVER_OK) {
    Fail(ARCHIVER_ERROR_NO_MATCH, "no member matches the names given");
  }
  log_.Line(std::to_string(files_) + " file(s) extracted");
  return code_;
}

// Takes one member through budget, selection, name check, kind check, overwrite rule and writing,
// in that order. Nothing is created on disk until the name has passed, and the entry itself is
// rewritten to hold full paths before the disk writer sees it.
bool Extraction::Member(archive* a, archive_entry* entry) {
  std::string name = EntryName(a, entry, command_.archive);
  // Counted before selection, so members that were not asked for use up the budget as well.
  if (!budget_.AddMember()) return Fail(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  if (!Selected(command_, name)) return true;
  matched_ = true;

  std::string relative;
  NameVerdict verdict = CleanMemberName(name, &relative, budget_.Limits().depth);
  if (verdict == NameVerdict::kTooDeep) {
    return Fail(ARCHIVER_ERROR_BUDGET, "stopped: " + name + " has too many folder steps (budget)");
  }
  int type = archive_entry_filetype(entry);
  // "./" names the destination itself: nothing to do.
  if (verdict == NameVerdict::kEmpty && type == AE_IFDIR && !name.empty() && name[0] != '/') return true;
  if (verdict != NameVerdict::kOk) return Refuse(name, VerdictText(verdict));

  // A hard link is recognised by this pointer, not by the file type, so it is tested separately
  // from type throughout the rest of the method.
  const char* hardlink = archive_entry_hardlink(entry);
  if (type == AE_IFDIR) {
    // Without paths, files land directly in the destination and folder members have nothing to
    // create.
    if (!options_.keepPaths) return true;
    std::string error;
    OutputResult result = destination_.MakeFolders(relative, &error);
    if (result == OutputResult::kUnsafe) return Refuse(name, error);
    if (result != OutputResult::kOk) return Fail(ARCHIVER_ERROR_WRITE, error);
    if (archive_entry_mtime_is_set(entry)) folderTimes_.emplace_back(relative, archive_entry_mtime(entry));
    return true;
  }
  if (type != AE_IFREG && type != AE_IFLNK && hardlink == nullptr) {
    return Refuse(name, "not a file, folder or link");
  }
  // An encrypted member is skipped with a log line and its own result code, while the readable
  // members are still extracted.
  if (archive_entry_is_encrypted(entry)) {
    log_.Line("skipped " + name + ": encrypted");
    code_ = Worse(code_, ARCHIVER_ERROR_ENCRYPTED);
    return true;
  }
  // "docs/a.txt" becomes "a.txt". Members that share a last part then meet under one name, where
  // the overwrite rule decides. This must come before the link checks below, which work from the
  // final place.
  if (!options_.keepPaths) relative = BaseName(relative);

  if (hardlink != nullptr) {
    std::string target;
    // The link's target passes the same name check as a member, since it too will name a path
    // under the destination.
    if (CleanMemberName(GuessNameToUtf8(hardlink), &target, budget_.Limits().depth) != NameVerdict::kOk) {
      return Refuse(name, "hard link to " + std::string(hardlink) + " leaves the destination");
    }
    if (!options_.keepPaths) target = BaseName(target);
    struct stat st;
    // lstat does not follow links, so a target that is itself a symbolic link fails the regular
    // file test. A target not yet on disk fails as well, which means the linked file has to be
    // extracted first.
    if (lstat(destination_.FullPath(target).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return Refuse(name, "hard link to " + target + ", which is not an extracted file");
    }
    // The disk writer would resolve a relative target against the current directory, so it is
    // given the full path.
    archive_entry_set_hardlink(entry, destination_.FullPath(target).c_str());
  } else if (type == AE_IFLNK) {
    const char* text = archive_entry_symlink(entry);
    std::string target = GuessNameToUtf8(text ? text : "");
    // The target is judged from where the link will really lie, so relative must already have lost
    // its folders if paths are dropped.
    if (!LinkStaysInside(relative, target)) return Refuse(name, "link to " + target + " leaves the destination");
    archive_entry_set_symlink(entry, target.c_str());
  } else {
    // Stops before a file is created when the declared size cannot fit: with a limit of 1000 bytes
    // and 900 written, a member of 200 is too large. The size may be absent, so CopyData also
    // counts the bytes that really arrive.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) >
            budget_.Limits().bytes - budget_.BytesWritten()) {
      return Fail(ARCHIVER_ERROR_BUDGET, "stopped: " + name + " is larger than the budget allows");
    }
    // Drops the setuid, setgid and sticky bits and lets the owner read and write: 04555 becomes
    // 0755.
    archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | 0600);
  }

  std::string error;
  bool linkMember = type == AE_IFLNK && hardlink == nullptr;
  OutputResult result =
      destination_.Prepare(relative, options_.overwrite == Overwrite::kAlways, &error, linkMember);
  if (result == OutputResult::kExists) {
    struct stat st;
    // Replaces only when the archived time is strictly later: equal times keep the file on disk,
    // as does a member without a time.
    bool newer = options_.overwrite == Overwrite::kIfNewer &&
                 lstat(destination_.FullPath(relative).c_str(), &st) == 0 && archive_entry_mtime_is_set(entry) &&
                 archive_entry_mtime(entry) > st.st_mtime;
    if (!newer) {
      log_.Line("kept existing " + relative);
      return true;
    }
    // The second call permits replacing, now that the archived member is known to be newer. Its
    // result goes through the same checks below as the first one would.
    result = destination_.Prepare(relative, true, &error, linkMember);
  }
  if (result == OutputResult::kUnsafe) return Refuse(name, error);
  if (result != OutputResult::kOk) return Fail(ARCHIVER_ERROR_WRITE, error);

  std::string full = destination_.FullPath(relative);
  archive_entry_set_pathname(entry, full.c_str());
  if (archive_write_header(disk_.a, entry) < ARCHIVE_WARN) {
    int err = archive_errno(disk_.a);
    if (IsWriteFailure(err)) return Fail(ARCHIVER_ERROR_WRITE, "cannot write " + relative + ": " + ErrorText(disk_.a));
    return Refuse(name, ErrorText(disk_.a));
  }
  bool memberFailed = false;
  bool go = true;
  // Links are complete once their header is written. Only a regular file has data to copy.
  if (type == AE_IFREG && hardlink == nullptr) go = CopyData(a, relative, full, &memberFailed);
  if (!memberFailed && archive_write_finish_entry(disk_.a) < ARCHIVE_WARN) {
    memberFailed = true;
    go = Fail(ARCHIVER_ERROR_WRITE, "cannot finish " + relative + ": " + ErrorText(disk_.a));
  }
  if (memberFailed) {
    // The entry is finished first so that the disk writer lets go of the file, then the partial
    // file is deleted. go stays true when the archive can still be read past the damaged member.
    archive_write_finish_entry(disk_.a);
    unlink(full.c_str());
    return go;
  }
  ++files_;
  log_.Line("extracted " + relative);
  return go;
}

bool Extraction::CopyData(archive* a, const std::string& name, const std::string& full, bool* memberFailed) {
  (void)full;
  int64_t logical = 0;  // bytes of the file so far, holes included
  for (;;) {
    const void* buffer;
    size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(a, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    // After a warning the block is still usable, so it is written and the run goes on with the
    // damage noted in code_.
    if (r == ARCHIVE_WARN) {
      log_.Line("warning on " + name + ": " + ErrorText(a));
      code_ = Worse(code_, ARCHIVER_ERROR_DAMAGED);
    } else if (r < ARCHIVE_WARN) {
      *memberFailed = true;
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged member " + name + ": " + ErrorText(a));
      // Fail has recorded the damage, and its return value is ignored on purpose. Only a fatal
      // error makes the reader unusable; otherwise the next header can still be read.
      return r != ARCHIVE_FATAL;
    }
    // Holes in sparse files count too: a first block of 10 bytes at offset 1000 charges 1010 bytes
    // to the budget. Only growth past the furthest end is charged, so no byte range is counted
    // twice.
    int64_t end = offset + static_cast<int64_t>(size);
    if (end > logical) {
      if (!budget_.AddBytes(static_cast<uint64_t>(end - logical))) {
        *memberFailed = true;
        return Fail(ARCHIVER_ERROR_BUDGET, budget_.Reason());
      }
      logical = end;
    }
    if (size > 0 && archive_write_data_block(disk_.a, buffer, size, offset) < ARCHIVE_WARN) {
      *memberFailed = true;
      return Fail(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + ErrorText(disk_.a));
    }
  }
}

}  // namespace

int Extract(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log) {
  // Declared first and so destroyed last: the run and its cleanup both happen under the UTF-8
  // locale.
  Utf8Locale locale;
  Extraction extraction(family, command, options, log);
  return extraction.Run();
}

// Builds the whole member list from headers and then moves it into the table, so the archive is
// closed again once the walk is open. 0 means no walk: a null path, an unreadable or foreign file,
// or too many members.
HARC OpenWalk(WalkTable& table, Family family, const char* path) {
  if (path == nullptr) return 0;
  Utf8Locale locale;
  ReadArchive reader;
  std::string error;
  if (OpenRead(reader, family, path, &error) != ARCHIVER_OK) return 0;
  std::vector<Member> members;
  bool recognised = false;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      recognised = recognised || FormatMatches(reader.a, family);
      break;
    }
    // Damage at the very first header leaves recognised false, so the result is then 0 rather than
    // an empty walk.
    if (r < ARCHIVE_WARN) break;  // damaged: keep what was read, if anything
    if (!recognised) {
      if (!FormatMatches(reader.a, family)) return 0;
      recognised = true;
    }
    // Going over the member limit gives up the whole walk instead of returning a list that looks
    // complete.
    if (members.size() >= ARCHIVER_BUDGET_MEMBERS) return 0;
    Member member;
    member.name = EntryName(reader.a, entry, path);
    while (member.name.size() > 1 && member.name.back() == '/') member.name.pop_back();  // folders: no "/"
    if (archive_entry_size_is_set(entry)) member.originalSize = static_cast<uint64_t>(archive_entry_size(entry));
    int type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) member.attributes |= ARCHIVER_ATTR_DIRECTORY;
    if (type == AE_IFLNK) member.attributes |= ARCHIVER_ATTR_SYMLINK;
    if (archive_entry_mtime_is_set(entry)) member.mtime = archive_entry_mtime(entry);
    member.method = Method(reader.a, entry);
    members.push_back(std::move(member));
    if (IsRaw(reader.a)) break;  // a single file has one member; do not decompress it
  }
  if (!recognised) return 0;
  return table.Open(std::move(members));
}

// Returns 1 for a plain tar, 2, 3 and 6 for a tar under gzip, compress and bzip2, and 4, 5 and 7
// for a single file under the same three. A gzip-compressed tar gives 2, a gzip-compressed text
// file 4. 0 stands for everything else, errors included.
int TarArchiveType(const char* path) {
  if (path == nullptr) return 0;
  Utf8Locale locale;
  ReadArchive reader;
  std::string error;
  if (OpenRead(reader, Family::kTar, path, &error) != ARCHIVER_OK) return 0;
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(reader.a, &entry);
  // Reaching the end at once is no error here: an empty tar goes on to the format check.
  if (r < ARCHIVE_WARN && r != ARCHIVE_EOF) return 0;
  if (!FormatMatches(reader.a, Family::kTar)) return 0;
  bool single = IsRaw(reader.a);
  switch (archive_filter_code(reader.a, 0)) {
    case ARCHIVE_FILTER_NONE:
      return single ? 0 : 1;
    case ARCHIVE_FILTER_GZIP:
      return single ? 4 : 2;
    case ARCHIVE_FILTER_COMPRESS:
      return single ? 5 : 3;
    case ARCHIVE_FILTER_BZIP2:
      return single ? 7 : 6;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Packing and removing: the archive is written anew into a temporary file
// beside it, members kept from the old archive first, then the new files;
// the temporary file then replaces the old archive.

namespace {

// A file to add: where it is read and the name it is stored under.
struct Source {
  // path is used to read from disk and name is what the archive stores. For a folder, name ends in
  // "/".
  std::string path;
  std::string name;
};

// One pack or remove run, used once. Collect fills sources_ before any file is created, CopyOld
// may drop entries from it, and WriteSource then stores what is left.
class Packer {
 public:
  Packer(const PackOptions& options, const ParsedCommand& command, OutputLog& log)
      : options_(options), command_(command), log_(log), budget_(LimitsFor(command)) {}

  int Run(bool removing);

 private:
  void Collect();
  void AddTree(const std::string& path, const std::string& name);
  void AddOne(const std::string& path, const std::string& name);
  bool Hidden(const std::string& name) const;
  bool OpenWriter(std::string* tempPath);
  bool CopyOld(std::set<std::string>* keptNames, bool removing, bool* removedAny);
  bool WriteSource(const Source& source);
  // Logs, records the code and returns false, so a failing step can end with a single return.
  // AddTree ignores the false and relies on Run checking code_.
  bool Stop(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return false;
  }

  const PackOptions& options_;
  const ParsedCommand& command_;
  OutputLog& log_;
  Budget budget_;
  // Collect joins this directly to a member name and later cuts it off again, so it has to end in
  // "/".
  std::string base_;
  std::vector<Source> sources_;
  // The stored names of everything collected, used to drop duplicates and to find old members that
  // a new file replaces. A name stays here even after CopyOld erases its source.
  std::set<std::string> names_;
  archive* writer_ = nullptr;
  int fd_ = -1;
  int code_ = ARCHIVER_OK;
};

// True if any step of the path starts with a dot: "src/.git/config" is hidden because of its
// second step, while "a.b/c" is not.
bool Packer::Hidden(const std::string& name) const {
  if (options_.includeHidden) return false;
  std::size_t start = 0;
  while (start < name.size()) {
    if (name[start] == '.') return true;
    auto slash = name.find('/', start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

void Packer::AddOne(const std::string& path, const std::string& name) {
  std::string stored = options_.junkPaths ? BaseName(name) : name;
  // The first file to claim a stored name wins. With junkPaths, "a/x" and "b/x" both become "x"
  // and the second is left out without a log line.
  if (stored.empty() || Hidden(stored) || names_.count(stored)) return;
  names_.insert(stored);
  sources_.push_back({path, stored});
}

void Packer::AddTree(const std::string& path, const std::string& name) {
  struct stat st;
  // lstat keeps a symbolic link to a folder as a link instead of walking into it, so links that
  // form a circle cannot cause endless recursion.
  if (lstat(path.c_str(), &st) != 0) {
    // This code makes Run return right after collecting, so one missing file leaves the existing
    // archive untouched.
    Stop(ARCHIVER_ERROR_NO_MATCH, "not found: " + path);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    AddOne(path, name);
    return;
  }
  if (options_.folderEntries && !options_.junkPaths) AddOne(path, name + "/");
  if (!options_.recurse) return;
  glob_t found;
  std::string pattern = path + "/*";
  // "*" skips names with a leading dot, so they need a second pattern. This one leaves out "." and
  // "..", which would otherwise send the recursion back to the same or the parent folder.
  std::string hiddenPattern = path + "/.[!.]*";
  int flags = 0;
  // GLOB_APPEND is valid only on a glob_t that an earlier call has filled, so it is set only if
  // the first pattern succeeded.
  if (glob(pattern.c_str(), flags, nullptr, &found) == 0) flags = GLOB_APPEND;
  glob(hiddenPattern.c_str(), flags, nullptr, &found);
  std::vector<std::string> children(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  globfree(&found);
  // Sorting merges the results of the two patterns and gives the archive a fixed member order.
  std::sort(children.begin(), children.end());
  for (const std::string& child : children) AddTree(child, name + "/" + BaseName(child));
}

void Packer::Collect() {
  for (const std::string& member : command_.members) {
    std::string path = member[0] == '/' ? member : base_ + member;
    glob_t found;
    std::vector<std::string> paths;
    // GLOB_NOCHECK hands back a pattern that matches nothing as it stands, so AddTree reports it
    // as not found instead of it vanishing silently.
    if (glob(path.c_str(), GLOB_NOCHECK, nullptr, &found) == 0) {
      paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    }
    globfree(&found);
    for (const std::string& one : paths) {
      // With base "/work/", "/work/src/a.c" is stored as "src/a.c". A path outside the base, such
      // as "/etc/x.conf", keeps only "x.conf".
      std::string name = one.compare(0, base_.size(), base_) == 0 ? one.substr(base_.size()) : BaseName(one);
      std::string clean;
      NameVerdict verdict = CleanMemberName(name, &clean, budget_.Limits().depth);
      if (verdict != NameVerdict::kOk) {
        log_.Line("refused " + name + ": " + VerdictText(verdict));
        code_ = Worse(code_, ARCHIVER_ERROR_UNSAFE);
        continue;
      }
      AddTree(one, clean);
    }
  }
}

bool Packer::OpenWriter(std::string* tempPath) {
  *tempPath = command_.archive + ".tmp-XXXXXX";
  // mkstemp fills in the X characters in place, which is how the caller learns the name to rename
  // or delete later.
  int fd = mkstemp(tempPath->data());
  if (fd < 0) return Stop(ARCHIVER_ERROR_WRITE, "cannot create " + *tempPath + ": " + std::strerror(errno));
  // mkstemp creates the file readable by its owner only, and the rename would carry that mode over
  // to the finished archive.
  fchmod(fd, 0644);
  writer_ = archive_write_new();
  if (options_.family == Family::kZip) {
    archive_write_set_format_zip(writer_);
    if (options_.level == 0) archive_write_set_options(writer_, "zip:compression=store");
  } else {
    // Writes plain ustar headers and adds pax extensions only for members that need them, such as
    // those with very long names.
    archive_write_set_format_pax_restricted(writer_);
    switch (options_.compression) {
      case Compression::kGzip:
        archive_write_add_filter_gzip(writer_);
        break;
      case Compression::kBzip2:
        archive_write_add_filter_bzip2(writer_);
        break;
      case Compression::kCompress:
        archive_write_add_filter_compress(writer_);
        break;
      case Compression::kNone:
        break;
    }
  }
  // Levels outside 1 to 9 leave the library's default. Like the format and filters, options have
  // to be set before the archive is opened.
  if (options_.level > 0 && options_.level <= 9) {
    std::string level = "compression-level=" + std::to_string(options_.level);
    archive_write_set_options(writer_, level.c_str());
  }
  if (archive_write_open_fd(writer_, fd) != ARCHIVE_OK) {
    // fd_ is not set yet, so the descriptor is closed here. Run frees writer_.
    close(fd);
    return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + *tempPath + ": " + ErrorText(writer_));
  }
  // libarchive does not close a descriptor it was given; it is closed after
  // archive_write_close below through this record.
  fd_ = fd;
  return true;
}

// Streams the old archive into the new one, leaving out members that are removed or replaced.
// Returns true only after reaching the end of the old archive, so a damaged one is never replaced
// by a shortened copy.
bool Packer::CopyOld(std::set<std::string>* keptNames, bool removing, bool* removedAny) {
  ReadArchive reader;
  std::string error;
  int code = OpenRead(reader, options_.family, command_.archive, &error);
  if (code != ARCHIVER_OK) return Stop(code, error);
  std::vector<char> buffer(kBlock);
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) return true;
    // A single compressed file has no member list that could be extended or trimmed, so it is
    // turned away like a damaged archive.
    if (r < ARCHIVE_WARN || !FormatMatches(reader.a, options_.family) || IsRaw(reader.a)) {
      return Stop(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + command_.archive);
    }
    if (!budget_.AddMember()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
    std::string name = EntryName(reader.a, entry, command_.archive);
    // Folder members end in "/". Matching without it lets the pattern "docs" remove the member
    // "docs/".
    std::string bare = !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    if (removing) {
      if (Selected(command_, bare)) {
        *removedAny = true;
        log_.Line("removed " + name);
        continue;
      }
    } else if (names_.count(name) || names_.count(bare) || names_.count(bare + "/")) {
      struct stat st;
      auto it = std::find_if(sources_.begin(), sources_.end(),
                             [&](const Source& s) { return s.name == name || s.name == bare || s.name == bare + "/"; });
      // With onlyNewer an old member wins ties: times 100 and 100 keep the old one. Its source is
      // then erased, or the same name would be stored twice.
      bool keepOld = options_.onlyNewer && it != sources_.end() && stat(it->path.c_str(), &st) == 0 &&
                     archive_entry_mtime(entry) >= st.st_mtime;
      if (!keepOld) continue;  // replaced by the file
      sources_.erase(it);
    }
    keptNames->insert(name);
    // The converted name is written back, so a name that was stored as CP932 goes into the new
    // archive as UTF-8.
    archive_entry_set_pathname(entry, name.c_str());
    if (archive_write_header(writer_, entry) < ARCHIVE_WARN) {
      return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + ErrorText(writer_));
    }
    for (;;) {
      la_ssize_t n = archive_read_data(reader.a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) return Stop(ARCHIVER_ERROR_DAMAGED, "damaged member " + name + ": " + ErrorText(reader.a));
      if (!budget_.AddBytes(static_cast<uint64_t>(n))) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
      if (archive_write_data(writer_, buffer.data(), static_cast<size_t>(n)) < 0) {
        return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + ErrorText(writer_));
      }
    }
  }
}

bool Packer::WriteSource(const Source& source) {
  struct stat st;
  if (lstat(source.path.c_str(), &st) != 0) return Stop(ARCHIVER_ERROR_NO_MATCH, "not found: " + source.path);
  if (!budget_.AddMember()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  archive_entry* entry = archive_entry_new();
  archive_entry_copy_stat(entry, &st);
  archive_entry_set_pathname(entry, source.name.c_str());
  // Owner and group ids are set to 0, so the ids of the account that packs do not end up in the
  // archive.
  archive_entry_set_uid(entry, 0);
  archive_entry_set_gid(entry, 0);
  int fd = -1;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    // readlink does not end the text with a zero byte, so one byte is held back for it. If the
    // call fails, the target is empty.
    ssize_t n = readlink(source.path.c_str(), target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    archive_entry_set_symlink(entry, target);
  } else if (S_ISREG(st.st_mode)) {
    // Opened before the header is written, so a file that cannot be read is noticed before its
    // entry begins.
    fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      archive_entry_free(entry);
      return Stop(ARCHIVER_ERROR_NOT_FOUND, "cannot read " + source.path + ": " + std::strerror(errno));
    }
  } else if (!S_ISDIR(st.st_mode)) {
    archive_entry_free(entry);
    log_.Line("skipped " + source.name + ": not a file, folder or link");
    return true;
  }
  bool ok = archive_write_header(writer_, entry) >= ARCHIVE_WARN;
  archive_entry_free(entry);
  if (!ok) {
    if (fd >= 0) close(fd);
    return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + source.name + ": " + ErrorText(writer_));
  }
  if (fd >= 0) {
    std::vector<char> buffer(kBlock);
    for (;;) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n == 0) break;
      // The order matters: a failed read gives -1, and testing it first keeps that from being cast
      // to a huge unsigned count.
      if (n < 0 || !budget_.AddBytes(static_cast<uint64_t>(n)) ||
          archive_write_data(writer_, buffer.data(), static_cast<size_t>(n)) < 0) {
        close(fd);
        if (n >= 0 && budget_.Exceeded()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
        return Stop(ARCHIVER_ERROR_WRITE, "cannot pack " + source.name);
      }
    }
    close(fd);
  }
  log_.Line("added " + source.name);
  return true;
}

// Everything that can fail without touching the disk is checked first. From OpenWriter on, all
// writing goes to the temporary file, and the old archive stays in place until the rename.
int Packer::Run(bool removing) {
  if (command_.destination.empty()) {
    char cwd[4096];
    base_ = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
  } else {
    base_ = command_.destination;
  }
  if (command_.members.empty()) {
    log_.Line(removing ? "no members named to remove" : "no files named to pack");
    return ARCHIVER_ERROR_COMMAND;
  }
  if (!removing) Collect();
  // Refused names do not hold up the other files. Their code is kept and returned at the end,
  // while any other problem stops here.
  if (code_ != ARCHIVER_OK && code_ != ARCHIVER_ERROR_UNSAFE) return code_;
  if (!removing && sources_.empty()) {
    log_.Line("nothing to pack");
    return Worse(code_, ARCHIVER_ERROR_NO_MATCH);
  }
  struct stat st;
  bool exists = stat(command_.archive.c_str(), &st) == 0;
  if (removing && !exists) {
    log_.Line("cannot open " + command_.archive);
    return ARCHIVER_ERROR_NOT_FOUND;
  }
  std::string temp;
  if (!OpenWriter(&temp)) {
    // writer_ is still null if the temporary file could not be created, but set if opening the
    // writer failed.
    if (writer_) archive_write_free(writer_);
    return code_;
  }
  bool ok = true;
  bool removedAny = false;
  std::set<std::string> kept;
  // An existing archive is read only when its members matter. Otherwise the new file holds the
  // sources alone and replaces it entirely.
  if (exists && (options_.keepExisting || removing)) ok = CopyOld(&kept, removing, &removedAny);
  for (const Source& source : sources_) {
    if (!ok) break;
    ok = WriteSource(source);
  }
  // Closing writes what libarchive still holds, such as the central directory of a zip, so it must
  // come before fsync and the rename. The writer is closed even after a failure, but then the
  // earlier error is the one reported.
  if (archive_write_close(writer_) != ARCHIVE_OK && ok) ok = Stop(ARCHIVER_ERROR_WRITE, ErrorText(writer_));
  archive_write_free(writer_);
  writer_ = nullptr;
  // The data is forced to disk before the rename, so a crash cannot leave the archive's name
  // pointing at a half-written file.
  if (ok && fsync(fd_) != 0) ok = Stop(ARCHIVER_ERROR_WRITE, std::string("cannot write: ") + std::strerror(errno));
  close(fd_);
  if (ok && rename(temp.c_str(), command_.archive.c_str()) != 0) {
    ok = Stop(ARCHIVER_ERROR_WRITE, "cannot replace " + command_.archive + ": " + std::strerror(errno));
  }
  if (!ok) {
    // Any failure ends here with the temporary file deleted and the old archive as it was.
    unlink(temp.c_str());
    return code_;
  }
  if (removing && !removedAny) return Worse(code_, ARCHIVER_ERROR_NO_MATCH);
  return code_;
}

}  // namespace

int Pack(const PackOptions& options, const ParsedCommand& command, OutputLog& log) {
  Utf8Locale locale;
  Packer packer(options, command, log);
  return packer.Run(false);
}

// Uses the same Packer as Pack, but nothing is collected: the names given are patterns for members
// to leave out of the rewritten archive.
int Remove(const PackOptions& options, const ParsedCommand& command, OutputLog& log) {
  Utf8Locale locale;
  Packer packer(options, command, log);
  return packer.Run(true);
}

}  // namespace archiver::la
