// UNARJ32J.DLL: ARJ archives. The library reads the headers itself (probe,
// member walk, and the members it hands to the extraction core); Debian's
// arj program does the decompression.
//
// Unpacking: the core decides member by member what is written. When arj
// may be given every member of a sound archive, it unpacks the archive
// where it lies; otherwise a member the core asks for is copied, headers and
// data unchanged, with the members after it that arj may be given, into a
// filtered archive in a private folder, and arj unpacks that one there.
// Each file it wrote is checked against its header's size and CRC-32 and
// handed to the core, so arj never sees a member that was refused. A disk
// that fills on the way is told as such ("No space left on device"), not as
// damage. arj's own lines go into the log only when something failed, after
// the reason, and without its banner.
//
// Commands and switches are those of UNLHA32.DLL ("x", "e", "t", "l", "v";
// packing commands give ARCHIVER_ERROR_NOT_SUPPORTED); see ArchiverApi.h.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/Extraction.h"
#include "platform/archivers/common/LhaCommand.h"
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/Walk.h"
#include "platform/archivers/unarj32j/ArjHeader.h"
#include "platform/archivers/unarj32j/ArjProgram.h"

namespace {

using archiver::Budget;
using archiver::NameVerdict;
using archiver::OutputLog;
using archiver::ParsedCommand;

// Copies `length` bytes at `offset` of `in` to the end of `out`.
bool CopyRange(int in, uint64_t offset, uint64_t length, int out) {
  std::vector<char> buffer(1u << 16);
  while (length > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(length, buffer.size()));
    ssize_t got = pread(in, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    offset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return true;
}

// Writes an archive holding the main header of `archive` and the chosen
// members, each header and its data as they stand, then the end mark.
bool WriteFiltered(const std::string& source, const arj::Archive& archive,
                   const std::vector<const arj::Member*>& chosen, const std::string& target) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = in >= 0 && out >= 0 && CopyRange(in, archive.start, archive.mainLength, out);
  for (const arj::Member* m : chosen) {
    ok = ok && CopyRange(in, m->headerOffset, m->headerLength + m->dataLength, out);
  }
  const char end[4] = {'\x60', '\xEA', 0, 0};
  ok = ok && write(out, end, 4) == 4;
  if (out >= 0 && close(out) != 0) ok = false;
  if (in >= 0) close(in);
  return ok;
}

// Removes a folder tree, never following a link.
void RemoveTree(const std::string& root) {
  nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int type, FTW*) {
        return type == FTW_DP ? rmdir(path) : unlink(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// Adds arj's output to the log, line by line, in UTF-8, leaving out what it
// says on every run (its banner, the archive's name and dates, the files
// that went well, the count).
void LogProgramOutput(const std::string& output, OutputLog& log) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    const std::string_view trimmed(line.c_str() + text);
    auto starts = [&](std::string_view prefix) { return trimmed.substr(0, prefix.size()) == prefix; };
    const bool ends_ok = trimmed.size() >= 3 && trimmed.substr(trimmed.size() - 3) == " OK";
    if (starts("ARJ32 v") || starts("ARJ v") || starts("Processing archive:") || starts("Archive created:") ||
        ends_ok || trimmed.find(" file(s)") != std::string_view::npos)
      continue;
    log.Line("arj: " + archiver::GuessNameToUtf8(line));
  }
}

// Whether the file system of `folder` has (nearly) no room left.
bool NoRoomIn(const std::string& folder) {
  struct statvfs fs {};
  return statvfs(folder.c_str(), &fs) == 0 && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < 64 * 1024;
}

// True when a step of the cleaned path starts with ".." or is nothing but
// dots and blanks ("...", "..x", ". .."): arj loops on such names, and on
// Windows they name the folder itself or its parent.
bool HasDotsStep(const std::string& relative) {
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string_view step(relative.data() + start, end - start);
    if (step.size() >= 2 && step[0] == '.' && step[1] == '.') return true;
    if (!step.empty() && step[0] == '.' && step.find_first_not_of(". ") == std::string_view::npos)
      return true;
    start = end + 1;
  }
  return false;
}

// How long arj may take for `bytes` of unpacked data: far more than it
// needs (it unpacks tens of MB a second), so that only a program that hangs
// is stopped, and no longer than that.
std::chrono::milliseconds DeadlineFor(uint64_t bytes) {
  const auto scaled = std::chrono::seconds(10) + std::chrono::milliseconds(bytes / (256 * 1024) * 100);
  return std::min<std::chrono::milliseconds>(scaled, arj::kArjTimeout);
}

// Whether arj may be given the member at all: a plain file, not garbled,
// whole in this volume, under a name that stays below the folder it unpacks
// into and that arj handles.
bool ForArj(const arj::Member& m) {
  if ((m.fileType != arj::kBinary && m.fileType != arj::kText) || (m.flags & arj::kGarbled) ||
      (m.flags & (arj::kVolume | arj::kExtFile))) {
    return false;
  }
  std::string relative;
  return archiver::CleanMemberName(m.name, &relative) == NameVerdict::kOk && !HasDotsStep(relative);
}

// The members of an ARJ archive for the extraction core. The headers are
// the library's own reading; the data comes from arj: when the core asks
// for a member that is not unpacked yet, that member and the ones after it
// that arj may be given (up to the byte budget, and up to a second member
// of a name already in the batch) are copied, headers and data unchanged,
// into a filtered archive in a private folder, which arj unpacks there.
// Each file it wrote is checked against its header's size and CRC-32 as
// it is handed over.
class ArjSource : public archiver::MemberSource {
 public:
  ArjSource(const arj::Archive& archive, const std::string& path, const std::string& stagingParent,
            uint64_t byteBudget, OutputLog& log)
      : archive_(archive), path_(path), stagingParent_(stagingParent), byteBudget_(byteBudget), log_(log) {}
  ~ArjSource() override {
    Unstage();
    FlushArjLines();
  }
  ArjSource(const ArjSource&) = delete;
  ArjSource& operator=(const ArjSource&) = delete;

  Next Read(archiver::SourceMember* member, std::string* line, int* code) override {
    FlushArjLines();
    if (next_ >= archive_.members.size()) {
      if (!archive_.tooMany) return Next::kEnd;
      // The walk stopped at the member limit: the core counts one more.
      *line = "stopped: more than " + std::to_string(archive_.members.size() - 1) + " members (budget)";
      *code = ARCHIVER_ERROR_BUDGET;
      return Next::kFailed;
    }
    current_ = next_++;
    const arj::Member& m = archive_.members[current_];
    member->name = m.name;
    member->hasTime = true;
    member->mtime = m.mtime;
    if (m.fileType == arj::kDirectory) {
      member->kind = archiver::MemberKind::kFolder;
      return Next::kMember;
    }
    member->kind = m.fileType == arj::kBinary || m.fileType == arj::kText ? archiver::MemberKind::kFile
                                                                          : archiver::MemberKind::kOther;
    member->hasSize = true;
    member->size = m.originalSize;
    std::string relative;
    if (archiver::CleanMemberName(m.name, &relative) == NameVerdict::kOk && HasDotsStep(relative)) {
      member->refused = "a step of dots arj cannot handle";
    } else if (m.flags & arj::kGarbled) {
      member->skipped = "encrypted";
      member->skipCode = ARCHIVER_ERROR_ENCRYPTED;
    } else if (m.flags & (arj::kVolume | arj::kExtFile)) {
      member->skipped = "continues in another volume";
      member->skipCode = ARCHIVER_ERROR_DAMAGED;
    }
    return Next::kMember;
  }

  archiver::DataOutcome CopyData(archiver::MemberData& data) override {
    const arj::Member& m = archive_.members[current_];
    if (!ForArj(m)) return {archiver::DataOutcome::kDamaged, "not unpacked whole"};
    if (staged_.count(current_) == 0) {
      archiver::DataOutcome staged = Stage(current_);
      if (staged.kind != archiver::DataOutcome::kWhole) return staged;
    }
    archiver::DataOutcome outcome = HandOver(m, staging_ + "out/" + m.rawName, data);
    if (outcome.kind != archiver::DataOutcome::kWhole) {
      failed_ = true;  // arj's lines follow the core's line about this member
      if (noRoom_) outcome = {archiver::DataOutcome::kCannot, std::strerror(ENOSPC), ARCHIVER_ERROR_WRITE};
    }
    return outcome;
  }

  std::string CheckEnd() override {
    FlushArjLines();
    return archive_.damaged ? path_ + ": a member header or its data cannot be read" : std::string();
  }

 private:
  // Unpacks the member `first` and those after it that go in the same batch.
  archiver::DataOutcome Stage(std::size_t first) {
    Unstage();
    std::string folder = stagingParent_ + ".orvella-arj-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      return {archiver::DataOutcome::kCannot,
              std::string("cannot make a folder for arj: ") + std::strerror(errno), ARCHIVER_ERROR_WRITE};
    }
    staging_ = folder + "/";
    std::vector<const arj::Member*> batch;
    std::vector<std::string> names;
    uint64_t bytes = 0;
    for (std::size_t i = first; i < archive_.members.size(); ++i) {
      const arj::Member& m = archive_.members[i];
      if (!ForArj(m)) continue;
      if (i != first && (bytes + m.originalSize > byteBudget_ ||
                         std::find(names.begin(), names.end(), m.rawName) != names.end())) {
        break;
      }
      batch.push_back(&m);
      names.push_back(m.rawName);
      staged_.insert(i);
      bytes += m.originalSize;
    }
    // Every member in one batch, from an archive read whole: arj reads it
    // where it lies, and no copy takes room on the disk.
    const auto folders = std::count_if(archive_.members.begin(), archive_.members.end(),
                                       [](const arj::Member& m) { return m.fileType == arj::kDirectory; });
    const bool whole = first == 0 &&
                       batch.size() + static_cast<std::size_t>(folders) == archive_.members.size() &&
                       !archive_.damaged && !archive_.tooMany;
    std::string input = path_;
    if (!whole) {
      input = staging_ + "in.arj";
      errno = 0;
      if (!WriteFiltered(path_, archive_, batch, input)) {
        const int error = errno ? errno : EIO;
        failed_ = true;
        return {archiver::DataOutcome::kCannot,
                (error == ENOSPC || error == EDQUOT ? "no room to copy the archive for arj: "
                                                    : "cannot write into " + stagingParent_ + ": ") +
                    std::string(std::strerror(error)),
                ARCHIVER_ERROR_WRITE};
      }
    }
    mkdir((staging_ + "out").c_str(), 0700);
    arj::ProgramResult run = arj::RunArj({"x", "-y", "-i", input, staging_ + "out/"}, DeadlineFor(bytes));
    arjOutput_ = run.output;
    noRoom_ = run.output.find("Disk full") != std::string::npos || NoRoomIn(staging_);
    if (!run.started) {
      failed_ = true;
      return {archiver::DataOutcome::kCannot, "the arj program cannot be started",
              ARCHIVER_ERROR_NOT_SUPPORTED};
    }
    return {};
  }

  void Unstage() {
    if (!staging_.empty()) RemoveTree(staging_);
    staging_.clear();
    staged_.clear();
    noRoom_ = false;
  }

  // arj's lines, once something failed; else they are dropped.
  void FlushArjLines() {
    if (!failed_) return;
    LogProgramOutput(arjOutput_, log_);
    arjOutput_.clear();
    failed_ = false;
  }

  // Copies the file arj wrote into `data`, checking its size and CRC-32;
  // the file is read without following a link.
  static archiver::DataOutcome HandOver(const arj::Member& member, const std::string& path,
                                        archiver::MemberData& data) {
    archiver::DataOutcome notWhole = {archiver::DataOutcome::kDamaged, "not unpacked whole"};
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return notWhole;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != member.originalSize) {
      close(fd);
      return notWhole;
    }
    uint32_t crc = 0;
    std::vector<uint8_t> buffer(1u << 16);
    bool ok = true;
    for (;;) {
      ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      crc = arj::Crc32(crc, buffer.data(), static_cast<std::size_t>(got));
      if (!data.Append(buffer.data(), static_cast<std::size_t>(got))) break;  // the core knows why
    }
    close(fd);
    if (!ok || (data.Length() == static_cast<int64_t>(member.originalSize) && crc != member.crc))
      return notWhole;
    return {};
  }

  const arj::Archive& archive_;
  const std::string& path_;
  std::string stagingParent_;
  uint64_t byteBudget_;
  OutputLog& log_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
  std::string staging_;  // the current batch's folder, ending in "/"
  std::set<std::size_t> staged_;
  std::string arjOutput_;  // what arj said for the current batch
  bool failed_ = false;    // a member of it failed: its lines are logged
  bool noRoom_ = false;    // the disk filled while arj unpacked it
};

int Extract(const ParsedCommand& command, const lha::Request& request, OutputLog& log) {
  const archiver::BudgetLimits limits = archiver::LimitsFor(command);
  arj::Archive archive;
  std::string error;
  if (!arj::ReadArchive(command.archive, limits.members + 1, &archive, &error)) {
    if (!error.empty()) {
      log.Line("cannot open " + command.archive + ": " + error);
      return ARCHIVER_ERROR_NOT_FOUND;
    }
    log.Line(command.archive + ": not an ARJ archive");
    return ARCHIVER_ERROR_DAMAGED;
  }
  // arj unpacks beside the destination's members (a move within one file
  // system); a test, which has no destination, in the temporary folder.
  std::string stagingParent = request.test || command.destination.empty() ? "/tmp/" : command.destination;
  if (stagingParent.back() != '/') stagingParent += '/';
  ArjSource source(archive, command.archive, stagingParent, limits.bytes, log);
  return archiver::ExtractMembers(source, command, lha::ExtractRequestOf(request), log);
}

int List(const ParsedCommand& command, OutputLog& log) {
  Budget budget(archiver::LimitsFor(command));
  arj::Archive archive;
  std::string error;
  if (!arj::ReadArchive(command.archive, budget.Limits().members + 1, &archive, &error)) {
    log.Line(error.empty() ? command.archive + ": not an ARJ archive"
                           : "cannot open " + command.archive + ": " + error);
    return error.empty() ? ARCHIVER_ERROR_DAMAGED : ARCHIVER_ERROR_NOT_FOUND;
  }
  for (const arj::Member& m : archive.members) {
    log.Line(std::to_string(m.originalSize) + " -m" + std::to_string(m.method) + " " + m.name +
             (m.fileType == arj::kDirectory ? "/" : ""));
  }
  if (archive.tooMany) return ARCHIVER_ERROR_BUDGET;
  return archive.damaged ? ARCHIVER_ERROR_DAMAGED : ARCHIVER_OK;
}

const lha::Format kArj = {"ARJ", Extract, List};

}  // namespace

ORVELLA_ARCHIVER_EXPORT int Unarj(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(commandLine, output, outputSize, [](std::string_view line, OutputLog& log) {
    return lha::RunCommand(line, kArj, log);
  });
}

namespace {

// Reads the member list once; 0 when the file is no ARJ archive (or has
// more members than the budget allows).
HARC OpenArjWalk(const char* archivePath) {
  if (archivePath == nullptr) return 0;
  try {
    arj::Archive archive;
    std::string error;
    if (!arj::ReadArchive(archivePath, ARCHIVER_BUDGET_MEMBERS + 1, &archive, &error) || archive.tooMany)
      return 0;
    std::vector<archiver::Member> members;
    for (const arj::Member& m : archive.members) {
      archiver::Member member;
      member.name = m.name;
      while (m.fileType == arj::kDirectory && member.name.size() > 1 && member.name.back() == '/')
        member.name.pop_back();
      member.originalSize = m.originalSize;
      member.compressedSize = m.dataLength;
      member.crc = m.crc;
      member.attributes = m.fileType == arj::kDirectory ? ARCHIVER_ATTR_DIRECTORY : 0;
      member.mtime = m.mtime;
      member.method = "-m" + std::to_string(m.method);
      members.push_back(std::move(member));
    }
    return archiver::LibraryWalks().Open(std::move(members));
  } catch (...) {
    return 0;
  }
}

}  // namespace

ORVELLA_ARCHIVER_WALK_ENTRIES(Unarj, OpenArjWalk(archivePath))
