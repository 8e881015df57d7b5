// UNARJ32J.DLL: ARJ archives. The library reads the headers itself (probe,
// member walk, and the check of every member before anything is written);
// Debian's arj program does the decompression.
//
// Unpacking: the members that pass the checks (safe name, plain file, not
// encrypted, within the budget) are copied, headers and data unchanged,
// into a filtered archive in a private folder below the destination; arj
// unpacks that one there; each file it wrote is checked against its
// header's size and CRC-32 and then moved to its place below the
// destination, so arj never sees a member that was refused. Its output
// goes into the log.
//
// Commands and switches are those of UNLHA32.DLL ("x", "e", "t", "l", "v";
// packing commands give ARCHIVER_ERROR_NOT_SUPPORTED); see ArchiverApi.h.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/Walk.h"
#include "platform/archivers/unarj32j/ArjHeader.h"
#include "platform/archivers/unarj32j/ArjProgram.h"
#include "platform/archivers/unlha32/LhaCommand.h"

namespace {

using archiver::Budget;
using archiver::Destination;
using archiver::NameVerdict;
using archiver::OutputLog;
using archiver::OutputResult;
using archiver::ParsedCommand;
using archiver::Worse;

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

// The size and CRC-32 of a file written by arj, read without following a
// link; false when it is not a plain file.
bool CheckFile(const std::string& path, const arj::Member& member) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == member.originalSize;
  uint32_t crc = 0;
  std::vector<uint8_t> buffer(1u << 16);
  while (ok) {
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    crc = arj::Crc32(crc, buffer.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  return ok && crc == member.crc;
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

// Adds arj's output to the log, line by line, in UTF-8.
void LogProgramOutput(const std::string& output, OutputLog& log) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) log.Line("arj: " + archiver::GuessNameToUtf8(line));
    start = end + 1;
  }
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

// A member chosen for unpacking, with where it goes.
struct Chosen {
  const arj::Member* member;
  std::string relative;
};

int Extract(const ParsedCommand& command, const lha::Request& request, OutputLog& log) {
  Budget budget(archiver::LimitsFor(command));
  arj::Archive archive;
  std::string error;
  if (!arj::ReadArchive(command.archive, budget.Limits().members + 1, &archive, &error)) {
    if (!error.empty()) {
      log.Line("cannot open " + command.archive + ": " + error);
      return ARCHIVER_ERROR_NOT_FOUND;
    }
    log.Line(command.archive + ": not an ARJ archive");
    return ARCHIVER_ERROR_DAMAGED;
  }
  // A test writes into a private folder of its own, removed afterwards.
  std::string folder = command.destination;
  std::string testFolder;
  if (request.test) {
    char pattern[] = "/tmp/orvella-arj-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      log.Line(std::string("cannot make a folder for the test: ") + std::strerror(errno));
      return ARCHIVER_ERROR_WRITE;
    }
    folder = testFolder = pattern;
  }
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      if (!path.empty()) RemoveTree(path);
    }
  } cleanup{testFolder};
  Destination dest;
  if (folder.empty()) {
    log.Line("no destination folder given");
    return ARCHIVER_ERROR_COMMAND;
  }
  if (!dest.Open(folder, &error)) {
    log.Line("cannot use " + folder + ": " + error);
    return ARCHIVER_ERROR_WRITE;
  }

  int code = ARCHIVER_OK;
  std::vector<bool> matched(command.members.size(), false);
  std::vector<std::pair<std::string, int64_t>> folderTimes;
  std::vector<Chosen> chosen;
  std::optional<archiver::ExtractedCount> extracted;
  if (!request.test) extracted.emplace(log);
  for (const arj::Member& m : archive.members) {
    if (!budget.AddMember()) {
      log.Line(budget.Reason());
      return Worse(code, ARCHIVER_ERROR_BUDGET);
    }
    if (!lha::Wanted(m.name, command, request, &matched)) continue;
    std::string relative;
    NameVerdict verdict = archiver::CleanMemberName(m.name, &relative, budget.Limits().depth);
    if (verdict == NameVerdict::kTooDeep) {
      log.Line("stopped: " + m.name + ": " + archiver::VerdictText(verdict) + " (budget)");
      return Worse(code, ARCHIVER_ERROR_BUDGET);
    }
    if (verdict != NameVerdict::kOk) {
      if (verdict == NameVerdict::kEmpty && m.fileType == arj::kDirectory) continue;
      log.Line("refused " + m.name + ": " + archiver::VerdictText(verdict));
      code = Worse(code, ARCHIVER_ERROR_UNSAFE);
      continue;
    }
    if (HasDotsStep(relative)) {
      log.Line("refused " + m.name + ": a step of dots arj cannot handle");
      code = Worse(code, ARCHIVER_ERROR_UNSAFE);
      continue;
    }
    if (m.fileType == arj::kDirectory) {
      if (!request.keepPaths || request.test) continue;
      OutputResult made = dest.MakeFolders(relative, &error);
      if (made == OutputResult::kUnsafe) {
        log.Line("refused " + relative + "/: " + error);
        code = Worse(code, ARCHIVER_ERROR_UNSAFE);
      } else if (made == OutputResult::kError) {
        log.Line("cannot create " + relative + "/: " + error);
        return Worse(code, ARCHIVER_ERROR_WRITE);
      } else {
        folderTimes.emplace_back(relative, m.mtime);
      }
      continue;
    }
    if (m.fileType != arj::kBinary && m.fileType != arj::kText) {
      log.Line("refused " + relative + ": not a plain file or folder");
      code = Worse(code, ARCHIVER_ERROR_UNSAFE);
      continue;
    }
    if (m.flags & arj::kGarbled) {
      log.Line("skipped " + relative + ": encrypted");
      code = Worse(code, ARCHIVER_ERROR_ENCRYPTED);
      continue;
    }
    if (m.flags & (arj::kVolume | arj::kExtFile)) {
      log.Line("skipped " + relative + ": continues in another volume");
      code = Worse(code, ARCHIVER_ERROR_DAMAGED);
      continue;
    }
    if (!budget.AddBytes(m.originalSize)) {
      log.Line(budget.Reason());
      return Worse(code, ARCHIVER_ERROR_BUDGET);
    }
    if (!request.keepPaths) relative = lha::LastStep(relative);
    // A later member of the same name replaces an earlier one, as on disk.
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
      if (it->member->rawName == m.rawName) {
        chosen.erase(it);
        break;
      }
    }
    chosen.push_back({&m, relative});
  }
  if (archive.tooMany) {
    log.Line("stopped: more than " + std::to_string(budget.Limits().members) + " members (budget)");
    return Worse(code, ARCHIVER_ERROR_BUDGET);
  }

  if (!chosen.empty()) {
    std::string staging = dest.Root() + ".orvella-arj-XXXXXX";
    if (mkdtemp(staging.data()) == nullptr) {
      log.Line("cannot write into " + dest.Root() + ": " + std::strerror(errno));
      return Worse(code, ARCHIVER_ERROR_WRITE);
    }
    staging += "/";
    std::vector<const arj::Member*> members;
    for (const Chosen& c : chosen) members.push_back(c.member);
    if (!WriteFiltered(command.archive, archive, members, staging + "in.arj")) {
      log.Line("cannot write into " + dest.Root() + ": " + std::strerror(errno ? errno : EIO));
      RemoveTree(staging);
      return Worse(code, ARCHIVER_ERROR_WRITE);
    }
    mkdir((staging + "out").c_str(), 0700);
    uint64_t unpacked = 0;
    for (const Chosen& c : chosen) unpacked += c.member->originalSize;
    arj::ProgramResult run =
        arj::RunArj({"x", "-y", "-i", staging + "in.arj", staging + "out/"}, DeadlineFor(unpacked));
    LogProgramOutput(run.output, log);
    if (!run.started) {
      RemoveTree(staging);
      return Worse(code, ARCHIVER_ERROR_NOT_SUPPORTED);
    }
    bool writeFailed = false;
    for (const Chosen& c : chosen) {
      std::string staged = staging + "out/" + c.member->rawName;
      if (!CheckFile(staged, *c.member)) {
        log.Line("damaged " + c.relative + ": not unpacked whole");
        code = Worse(code, ARCHIVER_ERROR_DAMAGED);
        continue;
      }
      if (request.test) {
        log.Line("ok " + c.relative);
        continue;
      }
      OutputResult prepared = dest.Prepare(c.relative, request.overwrite, &error);
      if (prepared == OutputResult::kUnsafe) {
        log.Line("refused " + c.relative + ": " + error);
        code = Worse(code, ARCHIVER_ERROR_UNSAFE);
        continue;
      }
      if (prepared == OutputResult::kExists) {
        log.Line("kept existing " + c.relative);
        continue;
      }
      if (prepared == OutputResult::kError || !dest.MoveInto(staged, c.relative, &error)) {
        log.Line("cannot write " + c.relative + ": " + error);
        writeFailed = true;
        break;
      }
      dest.SetTime(c.relative, c.member->mtime);
      log.Line("extracted " + c.relative);
      extracted->Add();
    }
    RemoveTree(staging);
    if (writeFailed) return Worse(code, ARCHIVER_ERROR_WRITE);
  }
  if (archive.damaged) {
    log.Line(command.archive + ": damaged archive (a member header or its data cannot be read)");
    code = Worse(code, ARCHIVER_ERROR_DAMAGED);
  }
  for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) dest.SetTime(it->first, it->second);
  if (!command.members.empty()) {
    bool any = false;
    for (std::size_t i = 0; i < matched.size(); ++i) {
      if (!matched[i]) log.Line("no member matches " + command.members[i]);
      any = any || matched[i];
    }
    if (!any) code = Worse(code, ARCHIVER_ERROR_NO_MATCH);
  }
  return code;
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
