// Unpacking with libarchive: libarchive reads, the common core checks each
// member's name and writes it below the destination relative to folder
// descriptors opened without following links (files under a temporary name,
// renamed into place when whole).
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
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/libarchive/Libarchive.h"
#include "platform/archivers/common/libarchive/Reading.h"

namespace archiver::la {

namespace {

// One unpack command from open to summary. Run reads the headers, Member checks and places one
// entry, and CopyData moves its bytes; all of them merge their outcome into code_, so a problem
// with one member is still reported after later ones succeed. The command and the log are held by
// reference and must outlive the object.
class Extraction {
 public:
  Extraction(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log)
      : family_(family), command_(command), options_(options), log_(log), budget_(LimitsFor(command)) {}

  int Run();

 private:
  // Handles one member; false when the command must stop.
  bool Member(ReadArchive& reader, archive_entry* entry);
  // Returns true so that callers can write "return Refuse(...)": the member is dropped and the run
  // goes on.
  bool Refuse(const std::string& name, const std::string& why) {
    log_.Line("refused " + name + ": " + why);
    code_ = Worse(code_, ARCHIVER_ERROR_UNSAFE);
    return true;
  }
  // Returns false, which as Member's result ends the run. Callers that want to go on after logging
  // ignore this value and return their own.
  bool Fail(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return false;
  }
  // Copies the member's data into `file`; false when the command must stop.
  // `memberFailed` is set when the member is not whole.
  bool CopyData(archive* a, archive_entry* entry, const std::string& name, MemberFile* file,
                bool* memberFailed);
  // At the end of the member list: true when the archive ended as it
  // should (tar end blocks, the RAR 5 end header), else the code is set.
  void CheckEnd(archive* a);

  Family family_;
  const ParsedCommand& command_;
  ExtractOptions options_;
  OutputLog& log_;
  Budget budget_;
  Destination destination_;
  int64_t memberEnd_ = 0;  // where the last member's data ended in the archive
  int code_ = ARCHIVER_OK;
  uint64_t files_ = 0;
  bool matched_ = false;
  // Folder times wait here until all members are handled, because creating a file in a folder
  // changes that folder's time.
  std::vector<std::pair<std::string, int64_t>> folderTimes_;
};

int Extraction::Run() {
  ReadArchive reader;
  std::string error;
  // The archive is opened before the destination, so an archive that cannot be opened leaves no
  // new folder behind.
  int code = OpenRead(reader, family_, command_.archive, &error, true);
  if (code != ARCHIVER_OK) {
    log_.Line(error);
    return code;
  }
  if (!destination_.Open(command_.destination, &error)) {
    log_.Line(error);
    return ARCHIVER_ERROR_WRITE;
  }
  bool first = true;
  while (!reader.empty) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      // The format is checked only once a header has been asked for, and the end of the list can
      // be the first answer, so this case needs its own check.
      if (first && !FormatMatches(reader, family_)) {
        Fail(ARCHIVER_ERROR_DAMAGED, "not an archive of this kind: " + command_.archive);
      } else {
        CheckEnd(reader.a);
      }
      break;
    }
    // Only results worse than a warning stop here; an entry whose header merely drew a warning is
    // still unpacked.
    if (r < ARCHIVE_WARN) {
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + ErrorText(reader.a));
      break;
    }
    if (first && !FormatMatches(reader, family_)) {
      Fail(ARCHIVER_ERROR_DAMAGED, "not an archive of this kind: " + command_.archive);
      break;
    }
    first = false;
    if (!Member(reader, entry)) break;
    // What a member did not read is skipped here (as the next header would);
    // a member cut short shows now.
    if (archive_read_data_skip(reader.a) < ARCHIVE_WARN) {
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + ErrorText(reader.a));
      break;
    }
    // Filter 0 counts decompressed bytes. The value is taken after the skip, so it covers unread
    // data too, and CheckEnd measures from it.
    memberEnd_ = archive_filter_bytes(reader.a, 0);
  }
  // Damage already found stands, so a gzip failure is reported only when nothing else has marked
  // the archive as damaged.
  if (code_ != ARCHIVER_ERROR_DAMAGED) reader.gzip.Finish();
  if (reader.gzip.Failed() && code_ != ARCHIVER_ERROR_DAMAGED) {
    Fail(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + reader.gzip.Error());
  }
  // A time that cannot be set does not change the result.
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) {
    destination_.SetTime(it->first, it->second);
  }
  // Reported only when nothing else went wrong, since a run that stopped early may not have
  // reached the named member.
  if (!command_.members.empty() && !matched_ && code_ == ARCHIVER_OK) {
    Fail(ARCHIVER_ERROR_NO_MATCH, "no member matches the names given");
  }
  log_.Line(std::to_string(files_) + " file(s) extracted");
  return code_;
}

bool Extraction::Member(ReadArchive& reader, archive_entry* entry) {
  archive* a = reader.a;
  std::string name = EntryName(reader, entry, command_.archive);
  // Counted before the selection, so members the user did not ask for use up the member budget
  // too.
  if (!budget_.AddMember()) return Fail(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  // Skipped members cost decompression as well, so reading has its own ceiling at twice the write
  // budget: with 4000000 bytes allowed for output, it is 8000000 bytes read.
  if (ReadTooMuch(a, 2 * budget_.Limits().bytes)) {
    return Fail(ARCHIVER_ERROR_BUDGET, "stopped: more than " + std::to_string(2 * budget_.Limits().bytes) +
                                           " bytes decompressed (budget)");
  }
  if (!Selected(command_, name)) return true;
  // Set before the checks below, so a member that is found but refused does not also give "no
  // member matches".
  matched_ = true;

  std::string relative;
  // Too many steps end the whole command, while any other bad name costs only that member.
  NameVerdict verdict = CleanMemberName(name, &relative, budget_.Limits().depth);
  if (verdict == NameVerdict::kTooDeep) {
    return Fail(ARCHIVER_ERROR_BUDGET, "stopped: " + name + " has too many folder steps (budget)");
  }
  int type = archive_entry_filetype(entry);
  // "./" names the destination itself: nothing to do.
  if (verdict == NameVerdict::kEmpty && type == AE_IFDIR && !name.empty() && name[0] != '/') return true;
  if (verdict != NameVerdict::kOk) return Refuse(name, VerdictText(verdict));

  // A hard link is recognised by its link text and not by its type, so it passes the type check
  // below and is handled before the other kinds.
  const char* hardlink = archive_entry_hardlink(entry);
  if (type == AE_IFDIR) {
    // Without paths every file goes straight into the destination, so folder entries have nothing
    // to create.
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
  if (archive_entry_is_encrypted(entry)) {
    log_.Line("skipped " + name + ": encrypted");
    code_ = Worse(code_, ARCHIVER_ERROR_ENCRYPTED);
    return true;
  }
  // From here on the shortened name is used, also for the link check: "a/link" pointing to "../x"
  // stays inside, but as "link" it would climb out and is refused. Members from different folders
  // may now share a name, and the overwrite rule decides between them.
  if (!options_.keepPaths) relative = BaseName(relative);

  std::string error;
  bool overwrite = options_.overwrite == Overwrite::kAlways;
  // Times are compared in whole seconds and must be strictly newer: a file at 1000 is kept against
  // a member at 1000 and replaced by one at 1001. A member without a time never replaces an
  // existing file.
  if (options_.overwrite == Overwrite::kIfNewer) {
    struct stat st;
    overwrite = !destination_.Stat(relative, &st) ||
                (archive_entry_mtime_is_set(entry) && archive_entry_mtime(entry) > st.st_mtime);
  }
  OutputResult result;
  if (hardlink != nullptr) {
    std::string target;
    // The link text names another member, so it is cleaned by the same rules, and shortened below
    // in the same way, to arrive at the path where that member was put.
    if (CleanMemberName(GuessNameToUtf8(hardlink), &target, budget_.Limits().depth) != NameVerdict::kOk) {
      return Refuse(name, "hard link to " + std::string(hardlink) + " leaves the destination");
    }
    if (!options_.keepPaths) target = BaseName(target);
    result = destination_.MakeHardLink(relative, target, overwrite, &error);
  } else if (type == AE_IFLNK) {
    const char* text = archive_entry_symlink(entry);
    std::string target = GuessNameToUtf8(text ? text : "");
    if (!LinkStaysInside(relative, target))
      return Refuse(name, "link to " + target + " leaves the destination");
    result = destination_.MakeLink(relative, target, overwrite, &error);
  } else {
    // Stops before a file is created when the declared size cannot fit: with 4000000 bytes allowed
    // and 3000000 written, a member of 1500000 is too large. CopyData still counts the real bytes,
    // as the size may be absent.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > budget_.Limits().bytes - budget_.BytesWritten()) {
      return Fail(ARCHIVER_ERROR_BUDGET, "stopped: " + name + " is larger than the budget allows");
    }
    MemberFile file;
    // The mask drops the set-id and sticky bits, and the owner can always read and write: 04755
    // becomes 0755 and 0444 becomes 0644, before the umask.
    result =
        destination_.Begin(relative, overwrite, &file, &error, (archive_entry_perm(entry) & 0777) | 0600);
    if (result == OutputResult::kOk) {
      bool memberFailed = false;
      // Two answers come back: memberFailed says the file must not be committed, and the return
      // value says whether the run may continue. Commit is reached only with whole data.
      bool go = CopyData(a, entry, relative, &file, &memberFailed);
      if (memberFailed) return go;  // `file` removes what was written
      struct timespec mtime = {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
      result = destination_.Commit(&file, archive_entry_mtime_is_set(entry) ? &mtime : nullptr, &error);
    }
  }
  if (result == OutputResult::kExists) {
    log_.Line("kept existing " + relative);
    return true;
  }
  if (result == OutputResult::kUnsafe) return Refuse(name, error);
  if (result != OutputResult::kOk) return Fail(ARCHIVER_ERROR_WRITE, error);
  // MakeLink takes no time, so a symbolic link gets its own time after it is in place; SetTime
  // does not follow it.
  if (type == AE_IFLNK && hardlink == nullptr && archive_entry_mtime_is_set(entry)) {
    destination_.SetTime(relative, archive_entry_mtime(entry));
  }
  ++files_;
  log_.Line("extracted " + relative);
  return true;
}

bool Extraction::CopyData(archive* a, archive_entry* entry, const std::string& name, MemberFile* file,
                          bool* memberFailed) {
  for (;;) {
    const void* buffer;
    size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(a, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    // Stricter than for headers: a mere warning fails the member. The run continues unless
    // libarchive reports a fatal error, after which the reader cannot be used.
    if (r < ARCHIVE_OK) {
      // A warning on the data is a member that cannot be trusted either.
      *memberFailed = true;
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged member " + name + ": " + ErrorText(a));
      return r != ARCHIVE_FATAL;
    }
    // Only growth is charged, holes included: with 4096 bytes so far, a block of 4096 at offset
    // 8192 ends at 12288 and costs 8192. A block inside the present length costs nothing.
    int64_t end = offset + static_cast<int64_t>(size);
    if (end > file->Length()) {
      if (!budget_.AddBytes(static_cast<uint64_t>(end - file->Length()))) {
        *memberFailed = true;
        return Fail(ARCHIVER_ERROR_BUDGET, budget_.Reason());
      }
    }
    if (size > 0 && !file->Write(buffer, size, offset)) {
      *memberFailed = true;
      return Fail(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + std::strerror(errno));
    }
  }
  // Without a declared size there is nothing to compare, so a clean end of data counts as whole.
  if (!archive_entry_size_is_set(entry)) return true;
  int64_t size = archive_entry_size(entry);
  // Only an entry with a sparse map may be lengthened. At 6000 of 10000 bytes such a file gets a
  // hole of 4000, while an ordinary one is reported below as damaged.
  if (file->Length() < size && archive_entry_sparse_count(entry) > 0) {
    // A sparse file's last hole.
    if (!file->SetLength(size)) {
      *memberFailed = true;
      return Fail(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + std::strerror(errno));
    }
  }
  if (file->Length() != size) {
    *memberFailed = true;
    Fail(ARCHIVER_ERROR_DAMAGED, "damaged member " + name + ": " + std::to_string(file->Length()) + " of " +
                                     std::to_string(size) + " bytes");
    // The reader is still usable after a wrong length, so later members are tried.
    return true;
  }
  return true;
}

// Called only when the member list ran to its end. For tar, at least one 512-byte block must have
// been read since the last member: if that ended at 2048, the count must now be 2560 or more.
// Formats other than tar and RAR 5 get no check here.
void Extraction::CheckEnd(archive* a) {
  int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  if (base == ARCHIVE_FORMAT_TAR) {
    // A tar ends with zero blocks; one cut at a member's end has none.
    if (archive_filter_bytes(a, 0) - memberEnd_ < 512) {
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + command_.archive + " ends before its end blocks");
    }
  } else if (base == ARCHIVE_FORMAT_RAR_V5) {
    if (!Rar5EndsWell(command_.archive)) {
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + command_.archive + " ends before its end header");
    }
  }
}

}  // namespace

int Extract(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log) {
  // Declared before the extraction, so it is in place for the whole run and is destroyed last.
  Utf8Locale locale;
  Extraction extraction(family, command, options, log);
  return extraction.Run();
}

int UnpackZipCommand(std::string_view line, bool acceptsQuiet, OutputLog& log) {
  CommandSyntax syntax{{"-x"}, "", {}};
  ParsedCommand command;
  std::string error;
  if (int code = ParseCommand(line, syntax, &command, &error)) {
    log.Line(error);
    return code;
  }
  // Unknown switches are only logged and do not stop the command; the two lists differ just in
  // "--i".
  if (acceptsQuiet) {
    LogUnknownSwitches(command, {"-j", "-o", "--i", "--max-bytes=*", "--max-members=*"}, log);
  } else {
    LogUnknownSwitches(command, {"-j", "-o", "--max-bytes=*", "--max-members=*"}, log);
  }
  ExtractOptions options;
  options.keepPaths = !command.Has("-j");
  // Without "-o" existing files are kept, each with a log line, and this does not count as an
  // error.
  options.overwrite = command.Has("-o") ? Overwrite::kAlways : Overwrite::kNever;
  return Extract(Family::kZip, command, options, log);
}

}  // namespace archiver::la
