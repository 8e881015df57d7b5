// Unpacking with libarchive: every member checked and its path built below
// the destination by the common core, then written by libarchive's disk
// writer with its own link and ".." checks on top.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

struct DiskWriter {
  archive* a = archive_write_disk_new();
  ~DiskWriter() { archive_write_free(a); }
};

bool IsWriteFailure(int err) {
  return err == ENOSPC || err == EDQUOT || err == EROFS || err == EACCES || err == EPERM || err == EIO ||
         err == EFBIG;
}

class Extraction {
 public:
  Extraction(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log)
      : family_(family), command_(command), options_(options), log_(log), budget_(LimitsFor(command)) {}

  int Run();

 private:
  // Handles one member; false when the command must stop.
  bool Member(archive* a, archive_entry* entry);
  bool Refuse(const std::string& name, const std::string& why) {
    log_.Line("refused " + name + ": " + why);
    code_ = Worse(code_, ARCHIVER_ERROR_UNSAFE);
    return true;
  }
  bool Fail(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return false;
  }
  // Copies the member's data to disk; false when the command must stop.
  bool CopyData(archive* a, const std::string& name, bool* memberFailed);

  Family family_;
  const ParsedCommand& command_;
  ExtractOptions options_;
  OutputLog& log_;
  Budget budget_;
  Destination destination_;
  DiskWriter disk_;
  int code_ = ARCHIVER_OK;
  uint64_t files_ = 0;
  bool matched_ = false;
  std::vector<std::pair<std::string, int64_t>> folderTimes_;
};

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
  int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
  // Absolute names are refused before libarchive sees them; the path it gets
  // is the checked name prefixed with the (absolute) destination, so its own
  // absolute-path refusal cannot be used here.
  archive_write_disk_set_options(disk_.a, flags);

  bool first = true;
  while (!reader.empty) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      if (first && !FormatMatches(reader.a, family_)) {
        Fail(ARCHIVER_ERROR_DAMAGED, "not an archive of this kind: " + command_.archive);
      }
      break;
    }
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
  if (!command_.members.empty() && !matched_ && code_ == ARCHIVER_OK) {
    Fail(ARCHIVER_ERROR_NO_MATCH, "no member matches the names given");
  }
  log_.Line(std::to_string(files_) + " file(s) extracted");
  return code_;
}

bool Extraction::Member(archive* a, archive_entry* entry) {
  std::string name = EntryName(a, entry, command_.archive);
  if (!budget_.AddMember()) return Fail(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  if (ReadTooMuch(a, 2 * budget_.Limits().bytes)) {
    return Fail(ARCHIVER_ERROR_BUDGET, "stopped: more than " + std::to_string(2 * budget_.Limits().bytes) +
                                           " bytes decompressed (budget)");
  }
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

  const char* hardlink = archive_entry_hardlink(entry);
  if (type == AE_IFDIR) {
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
  if (!options_.keepPaths) relative = BaseName(relative);

  if (hardlink != nullptr) {
    std::string target;
    if (CleanMemberName(GuessNameToUtf8(hardlink), &target, budget_.Limits().depth) != NameVerdict::kOk) {
      return Refuse(name, "hard link to " + std::string(hardlink) + " leaves the destination");
    }
    if (!options_.keepPaths) target = BaseName(target);
    struct stat st;
    if (lstat(destination_.FullPath(target).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return Refuse(name, "hard link to " + target + ", which is not an extracted file");
    }
    archive_entry_set_hardlink(entry, destination_.FullPath(target).c_str());
  } else if (type == AE_IFLNK) {
    const char* text = archive_entry_symlink(entry);
    std::string target = GuessNameToUtf8(text ? text : "");
    if (!LinkStaysInside(relative, target))
      return Refuse(name, "link to " + target + " leaves the destination");
    archive_entry_set_symlink(entry, target.c_str());
  } else {
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > budget_.Limits().bytes - budget_.BytesWritten()) {
      return Fail(ARCHIVER_ERROR_BUDGET, "stopped: " + name + " is larger than the budget allows");
    }
    archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | 0600);
  }

  std::string error;
  bool linkMember = type == AE_IFLNK && hardlink == nullptr;
  OutputResult result =
      destination_.Prepare(relative, options_.overwrite == Overwrite::kAlways, &error, linkMember);
  if (result == OutputResult::kExists) {
    struct stat st;
    bool newer = options_.overwrite == Overwrite::kIfNewer &&
                 lstat(destination_.FullPath(relative).c_str(), &st) == 0 &&
                 archive_entry_mtime_is_set(entry) && archive_entry_mtime(entry) > st.st_mtime;
    if (!newer) {
      log_.Line("kept existing " + relative);
      return true;
    }
    result = destination_.Prepare(relative, true, &error, linkMember);
  }
  if (result == OutputResult::kUnsafe) return Refuse(name, error);
  if (result != OutputResult::kOk) return Fail(ARCHIVER_ERROR_WRITE, error);

  std::string full = destination_.FullPath(relative);
  archive_entry_set_pathname(entry, full.c_str());
  if (archive_write_header(disk_.a, entry) < ARCHIVE_WARN) {
    int err = archive_errno(disk_.a);
    if (IsWriteFailure(err))
      return Fail(ARCHIVER_ERROR_WRITE, "cannot write " + relative + ": " + ErrorText(disk_.a));
    return Refuse(name, ErrorText(disk_.a));
  }
  bool memberFailed = false;
  bool go = true;
  if (type == AE_IFREG && hardlink == nullptr) go = CopyData(a, relative, &memberFailed);
  if (!memberFailed && archive_write_finish_entry(disk_.a) < ARCHIVE_WARN) {
    memberFailed = true;
    go = Fail(ARCHIVER_ERROR_WRITE, "cannot finish " + relative + ": " + ErrorText(disk_.a));
  }
  if (memberFailed) {
    archive_write_finish_entry(disk_.a);
    unlink(full.c_str());
    return go;
  }
  ++files_;
  log_.Line("extracted " + relative);
  return go;
}

bool Extraction::CopyData(archive* a, const std::string& name, bool* memberFailed) {
  int64_t logical = 0;  // bytes of the file so far, holes included
  for (;;) {
    const void* buffer;
    size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(a, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    if (r == ARCHIVE_WARN) {
      log_.Line("warning on " + name + ": " + ErrorText(a));
      code_ = Worse(code_, ARCHIVER_ERROR_DAMAGED);
    } else if (r < ARCHIVE_WARN) {
      *memberFailed = true;
      Fail(ARCHIVER_ERROR_DAMAGED, "damaged member " + name + ": " + ErrorText(a));
      return r != ARCHIVE_FATAL;
    }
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
  if (acceptsQuiet) {
    LogUnknownSwitches(command, {"-j", "-o", "--i", "--max-bytes=*", "--max-members=*"}, log);
  } else {
    LogUnknownSwitches(command, {"-j", "-o", "--max-bytes=*", "--max-members=*"}, log);
  }
  ExtractOptions options;
  options.keepPaths = !command.Has("-j");
  options.overwrite = command.Has("-o") ? Overwrite::kAlways : Overwrite::kNever;
  return Extract(Family::kZip, command, options, log);
}

}  // namespace archiver::la
