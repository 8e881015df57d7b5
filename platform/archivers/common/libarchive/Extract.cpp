// Unpacking with libarchive: libarchive reads (a member source), the
// extraction core (Extraction.h) decides and writes.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Extraction.h"
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/libarchive/Libarchive.h"
#include "platform/archivers/common/libarchive/Reading.h"

namespace archiver::la {

namespace {

// The members of an archive that libarchive reads, for the extraction core.
class LibarchiveSource : public MemberSource {
 public:
  // The reader and the path are held by reference, so both must outlive the source; Extract keeps
  // them as its own reader and its caller's command.
  LibarchiveSource(ReadArchive& reader, Family family, const std::string& path, uint64_t readLimit)
      : reader_(reader), family_(family), path_(path), readLimit_(readLimit) {}

  // Each call first finishes the member before, then reads one header and fills in the member.
  // CopyData may be called between two Reads or left out, since the skip takes whatever remains.
  Next Read(SourceMember* member, std::string* line, int* code) override {
    // The code is set to damaged ahead of every exit, so a failure below needs only its text; the
    // budget stop alone replaces it.
    archive* a = reader_.a;
    *code = ARCHIVER_ERROR_DAMAGED;
    if (reader_.empty) return Next::kEnd;
    if (!first_) {
      // What a member did not read is skipped here (as the next header
      // would); a member cut short shows now.
      if (archive_read_data_skip(a) < ARCHIVE_WARN) return Failed(line, "damaged archive: " + ErrorText(a));
      // Taken after the skip, so that it marks the end of all the member's data, read or not;
      // CheckEnd measures from here.
      memberEnd_ = archive_filter_bytes(a, 0);
    }
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) {
      // An archive without members reaches its end on the first call and never gets to the check
      // below, so its family is checked here.
      if (first_ && !FormatMatches(reader_, family_))
        return Failed(line, "not an archive of this kind: " + path_);
      return Next::kEnd;
    }
    if (r < ARCHIVE_WARN) return Failed(line, "damaged archive: " + ErrorText(a));
    // libarchive settles the format while reading the first header, so the check cannot come
    // earlier, and once is enough.
    if (first_ && !FormatMatches(reader_, family_))
      return Failed(line, "not an archive of this kind: " + path_);
    first_ = false;
    // Even members that are skipped cost their decompression.
    if (ReadTooMuch(a, readLimit_)) {
      *code = ARCHIVER_ERROR_BUDGET;
      return Failed(line,
                    "stopped: more than " + std::to_string(readLimit_) + " bytes decompressed (budget)");
    }
    // The entry belongs to libarchive, which reuses it for the next header: CopyData may use it
    // only until the next Read.
    entry_ = entry;
    member->name = EntryName(reader_, entry, path_);
    const int type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // Tested before the file types, because a hard link can also carry the type of a regular file
    // and would then be unpacked as a file of its own.
    if (hardlink != nullptr && type != AE_IFDIR) {
      member->kind = MemberKind::kHardLink;
      member->linkTarget = GuessNameToUtf8(hardlink);
    } else if (type == AE_IFDIR) {
      member->kind = MemberKind::kFolder;
    } else if (type == AE_IFLNK) {
      member->kind = MemberKind::kSymlink;
      const char* text = archive_entry_symlink(entry);
      member->linkTarget = GuessNameToUtf8(text ? text : "");
    } else if (type == AE_IFREG) {
      member->kind = MemberKind::kFile;
    } else {
      member->kind = MemberKind::kOther;
    }
    member->hasTime = archive_entry_mtime_is_set(entry) != 0;
    member->mtime = archive_entry_mtime(entry);
    member->mtimeNsec = archive_entry_mtime_nsec(entry);
    // A single compressed file states no size; hasSize stays false then, and the 0 below means
    // unknown rather than empty.
    member->hasSize = member->kind == MemberKind::kFile && archive_entry_size_is_set(entry) != 0;
    member->size = member->hasSize ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky: 04755 becomes
    // 0755.
    member->mode = archive_entry_perm(entry) & 0777;
    // The member is still returned, with the reason to skip it, so one encrypted member does not
    // end the walk.
    if (archive_entry_is_encrypted(entry)) {
      member->skipped = "encrypted";
      member->skipCode = ARCHIVER_ERROR_ENCRYPTED;
    }
    return Next::kMember;
  }

  // Passes each block on with its offset, so gaps between the blocks of a sparse file keep their
  // place. The buffer is libarchive's and holds only until the next block is asked for.
  DataOutcome CopyData(MemberData& data) override {
    archive* a = reader_.a;
    for (;;) {
      const void* buffer;
      size_t size;
      la_int64_t offset;
      const int r = archive_read_data_block(a, &buffer, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_OK) {
        // A warning on the data is a member that cannot be trusted either.
        return {r == ARCHIVE_FATAL ? DataOutcome::kUnreadable : DataOutcome::kDamaged, ErrorText(a)};
      }
      if (!data.Write(buffer, size, offset)) return {};  // the core knows why
    }
    // Blocks carry data only, so a hole at the end produces none. With a size of 1000000 and the
    // last data ending at 600000, the length has to be raised by the missing 400000.
    if (archive_entry_size_is_set(entry_) && archive_entry_sparse_count(entry_) > 0) {
      // A sparse file's last hole.
      const int64_t size = archive_entry_size(entry_);
      if (data.Length() < size && !data.SetLength(size)) return {};
    }
    return {};
  }

  // Meant for after the last Read; an empty string means that the archive ended whole.
  std::string CheckEnd() override {
    archive* a = reader_.a;
    const int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    // A tar ends with zero blocks; one cut at a member's end has none.
    if (!reader_.empty && base == ARCHIVE_FORMAT_TAR && archive_filter_bytes(a, 0) - memberEnd_ < 512) {
      // End blocks that were read put the position at least 512 bytes past memberEnd_; after a cut
      // at a member's end the difference is 0.
      return path_ + " ends before its end blocks";
    }
    if (!reader_.empty && base == ARCHIVE_FORMAT_RAR_V5 && !Rar5EndsWell(path_)) {
      return path_ + " ends before its end header";
    }
    // libarchive can stop at the tar's end blocks with the gzip trailer still unread, so the rest
    // is drained before Failed() is asked. Without a gzip source both calls do nothing.
    reader_.gzip.Finish();
    if (reader_.gzip.Failed()) return reader_.gzip.Error();
    return {};
  }

 private:
  static Next Failed(std::string* line, std::string text) {
    *line = std::move(text);
    return Next::kFailed;
  }

  ReadArchive& reader_;
  Family family_;
  const std::string& path_;
  uint64_t readLimit_;
  archive_entry* entry_ = nullptr;
  bool first_ = true;
  int64_t memberEnd_ = 0;  // where the last member's data ended in the archive
};

}  // namespace

int Extract(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log) {
  // Declared before the reader, so the thread keeps its UTF-8 locale until the reader is freed.
  Utf8Locale locale;
  ReadArchive reader;
  std::string error;
  const int code = OpenRead(reader, family, command.archive, &error, true);
  if (code != ARCHIVER_OK) {
    log.Line(error);
    return code;
  }
  // Reading may cost twice what may be written: a limit of 4000000 bytes stops the walk once more
  // than 8000000 are decompressed, even if every member is skipped.
  LibarchiveSource source(reader, family, command.archive, 2 * LimitsFor(command).bytes);
  ExtractRequest request;
  request.keepPaths = options.keepPaths;
  request.overwrite = options.overwrite;
  return ExtractMembers(source, command, request, log);
}

int UnpackZipCommand(std::string_view line, bool acceptsQuiet, OutputLog& log) {
  CommandSyntax syntax{{"-x"}, "", {}};
  ParsedCommand command;
  std::string error;
  if (int code = ParseCommand(line, syntax, &command, &error)) {
    log.Line(error);
    return code;
  }
  // Unknown switches are logged and do not stop the command.
  if (acceptsQuiet) {
    LogUnknownSwitches(command, {"-j", "-o", "--i", "--max-bytes=*", "--max-members=*", "--max-seconds=*"},
                       log);
  } else {
    LogUnknownSwitches(command, {"-j", "-o", "--max-bytes=*", "--max-members=*", "--max-seconds=*"}, log);
  }
  ExtractOptions options;
  options.keepPaths = !command.Has("-j");
  // Set in both cases, because ExtractOptions starts with kAlways and would overwrite files
  // without "-o".
  options.overwrite = command.Has("-o") ? Overwrite::kAlways : Overwrite::kNever;
  return Extract(Family::kZip, command, options, log);
}

}  // namespace archiver::la
