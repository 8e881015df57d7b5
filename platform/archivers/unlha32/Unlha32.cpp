// UNLHA32.DLL: reads LZH archives (every method liblhasa knows, header
// levels 0 to 3, self-extracting archives with a stub in front) and unpacks
// them below a destination folder. Packing is not supported.
//
// Command words: "x" (unpack, paths kept), "e" (unpack, paths dropped),
// "t" (test: decompress and check every member, write nothing), "l"/"v"
// (list into the log); "a", "u", "m", "f", "d", "s", "c" are packing and
// self-extractor commands and give ARCHIVER_ERROR_NOT_SUPPORTED. The
// switches are described in ArchiverApi.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/Walk.h"
#include "platform/archivers/unlha32/LhaCommand.h"
#include "platform/archivers/unlha32/LzhArchive.h"

namespace {

using archiver::Budget;
using archiver::Destination;
using archiver::NameVerdict;
using archiver::OutputLog;
using archiver::OutputResult;
using archiver::ParsedCommand;
using archiver::Worse;
using lha::LastStep;
using lha::Request;
using lha::Wanted;

// Creates the link `relative` -> `target` below the destination (the
// target already checked to stay inside). An existing entry of that name
// is replaced when overwriting.
int MakeLink(Destination& dest, const std::string& relative, const std::string& target, bool overwrite,
             OutputLog& log) {
  // The result decides both the log line and the code. Extract ends the whole run on
  // ARCHIVER_ERROR_WRITE but goes on to the next member after ARCHIVER_ERROR_UNSAFE, so the two
  // must stay apart.
  std::string error;
  OutputResult result = dest.MakeLink(relative, target, overwrite, &error);
  if (result == OutputResult::kUnsafe) {
    log.Line("refused " + relative + ": " + error);
    return ARCHIVER_ERROR_UNSAFE;
  }
  // An entry left in place counts as success, so a run without overwriting does not fail on names
  // that are already there.
  if (result == OutputResult::kExists) {
    log.Line("kept existing " + relative);
    return ARCHIVER_OK;
  }
  if (result == OutputResult::kError) {
    log.Line("cannot create link " + relative + ": " + error);
    return ARCHIVER_ERROR_WRITE;
  }
  log.Line("linked " + relative + " -> " + target);
  return ARCHIVER_OK;
}

// Unpacks (or with request.test, checks) the members of the archive named
// by the command below its destination folder.
int Extract(const ParsedCommand& command, const Request& request, OutputLog& log) {
  // One budget spans the whole run: members are counted in the loop and bytes in the ReadData
  // callback, so the limits hold for the sum over the archive and not for each member.
  Budget budget(archiver::LimitsFor(command));
  lzh::LzhArchive archive;
  std::string error;
  // A failed Open has two meanings: with text in `error` the file could not be opened, with
  // `error` empty it was read but holds no LZH archive.
  if (!archive.Open(command.archive, &error)) {
    if (!error.empty()) {
      log.Line("cannot open " + command.archive + ": " + error);
      return ARCHIVER_ERROR_NOT_FOUND;
    }
    log.Line(command.archive + ": not an LZH archive");
    return ARCHIVER_ERROR_DAMAGED;
  }
  Destination dest;
  // A test leaves `dest` unopened, so each later use of it must stay behind a check of
  // request.test, an open `file`, or a list that only unpacking fills.
  if (!request.test) {
    if (command.destination.empty()) {
      log.Line("no destination folder given");
      return ARCHIVER_ERROR_COMMAND;
    }
    if (!dest.Open(command.destination, &error)) {
      log.Line("cannot use " + command.destination + ": " + error);
      return ARCHIVER_ERROR_WRITE;
    }
  }

  // Trouble with a single member is merged into `code` and the loop goes on; a spent budget or a
  // failed write returns at once, since later members would meet it too.
  int code = ARCHIVER_OK;
  std::vector<bool> matched(command.members.size(), false);
  std::vector<std::pair<std::string, int64_t>> folderTimes;
  std::optional<archiver::ExtractedCount> extracted;
  if (!request.test) extracted.emplace(log);
  lzh::Entry entry;
  while (archive.Next(&entry)) {
    // Counted before the name filter, so members the command does not ask for use up the budget as
    // well.
    if (!budget.AddMember()) {
      log.Line(budget.Reason());
      return Worse(code, ARCHIVER_ERROR_BUDGET);
    }
    if (!Wanted(entry.name, command, request, &matched)) continue;
    std::string relative;
    // The full stored name is judged before any folders are dropped, so a name refused for its
    // folders is refused under "e" too. Too many folder steps count as a budget matter and end the
    // run; other bad names cost only that member.
    NameVerdict verdict = archiver::CleanMemberName(entry.name, &relative, budget.Limits().depth);
    if (verdict == NameVerdict::kTooDeep) {
      log.Line("stopped: " + entry.name + ": " + archiver::VerdictText(verdict) + " (budget)");
      return Worse(code, ARCHIVER_ERROR_BUDGET);
    }
    if (verdict != NameVerdict::kOk) {
      // A directory entry with nothing left of its name needs no folder made, so it is passed over
      // silently; a file without a name is refused.
      if (verdict == NameVerdict::kEmpty && entry.directory) continue;
      log.Line("refused " + entry.name + ": " + archiver::VerdictText(verdict));
      code = Worse(code, ARCHIVER_ERROR_UNSAFE);
      continue;
    }
    if (!request.keepPaths) {
      if (entry.directory) continue;
      relative = LastStep(relative);
    }
    if (entry.directory) {
      if (request.test) continue;
      OutputResult made = dest.MakeFolders(relative, &error);
      if (made == OutputResult::kUnsafe) {
        log.Line("refused " + relative + "/: " + error);
        code = Worse(code, ARCHIVER_ERROR_UNSAFE);
      } else if (made == OutputResult::kError) {
        log.Line("cannot create " + relative + "/: " + error);
        return Worse(code, ARCHIVER_ERROR_WRITE);
      } else {
        // Reached for a folder that already existed as well as for a new one. The time is only
        // noted here and set after the loop.
        folderTimes.emplace_back(relative, entry.mtime);
      }
      continue;
    }
    if (entry.link) {
      if (request.test) continue;
      // Judged from where the link will really be put, after folders were dropped. A target "../b"
      // stays inside for "docs/a", but under "e" the link becomes "a" and the same target leads
      // out.
      if (!archiver::LinkStaysInside(relative, entry.target)) {
        log.Line("refused " + relative + " -> " + entry.target + ": link out of the destination");
        code = Worse(code, ARCHIVER_ERROR_UNSAFE);
        continue;
      }
      int linked = MakeLink(dest, relative, entry.target, request.overwrite, log);
      if (linked == ARCHIVER_ERROR_WRITE) return Worse(code, linked);
      code = Worse(code, linked);
      continue;
    }

    // A fresh object for each member. Commit is reached only when ReadData gives kOk, so a member
    // that is cut short or fails its checksum is never committed.
    archiver::MemberFile file;
    if (!request.test) {
      OutputResult created = dest.Begin(relative, request.overwrite, &file, &error);
      if (created == OutputResult::kUnsafe) {
        log.Line("refused " + relative + ": " + error);
        code = Worse(code, ARCHIVER_ERROR_UNSAFE);
        continue;
      }
      if (created == OutputResult::kExists) {
        log.Line("kept existing " + relative);
        continue;
      }
      if (created == OutputResult::kError) {
        log.Line("cannot write " + relative + ": " + error);
        return Worse(code, ARCHIVER_ERROR_WRITE);
      }
    }
    // The callback can only say "stop" by returning false, so these two variables carry the reason
    // out to the checks below.
    bool overBudget = false;
    int writeErrno = 0;
    lzh::DataResult data = archive.ReadData([&](const uint8_t* bytes, std::size_t size) {
      // Charged before the write, so the block that breaks the limit never reaches the disk. A
      // test has no open file but is charged the same way.
      if (!budget.AddBytes(size)) {
        overBudget = true;
        return false;
      }
      if (file.IsOpen() && !file.Append(bytes, size)) {
        // Zero means "no write error" in writeErrno, so a failure that left errno at 0 is recorded
        // as EIO.
        writeErrno = errno ? errno : EIO;
        return false;
      }
      return true;
    });
    // Both stop reasons are checked before `data`, because a read that the callback broke off must
    // not be reported as a damaged member.
    if (overBudget) {
      log.Line(budget.Reason());
      return Worse(code, ARCHIVER_ERROR_BUDGET);
    }
    if (writeErrno != 0) {
      log.Line("cannot write " + relative + ": " + std::strerror(writeErrno));
      return Worse(code, ARCHIVER_ERROR_WRITE);
    }
    if (data == lzh::DataResult::kUnsupported) {
      log.Line("skipped " + relative + ": method " + entry.method + " is not supported");
      code = Worse(code, ARCHIVER_ERROR_DAMAGED);
      continue;
    }
    if (data != lzh::DataResult::kOk) {
      log.Line("damaged " + relative + ": data cut short or checksum wrong");
      code = Worse(code, ARCHIVER_ERROR_DAMAGED);
      continue;
    }
    if (file.IsOpen()) {
      struct timespec mtime = {static_cast<time_t>(entry.mtime), 0};
      OutputResult committed = dest.Commit(&file, &mtime, &error);
      if (committed == OutputResult::kUnsafe) {
        log.Line("refused " + relative + ": " + error);
        code = Worse(code, ARCHIVER_ERROR_UNSAFE);
        continue;
      }
      if (committed != OutputResult::kOk) {
        log.Line(error);
        return Worse(code, ARCHIVER_ERROR_WRITE);
      }
    }
    if (request.test) {
      log.Line("ok " + relative);
    } else {
      log.Line("extracted " + relative);
      extracted->Add();
    }
  }
  // Next gives false at the end of the archive and also at an unreadable header; Damaged tells the
  // two apart. Members before that point have already been handled.
  if (archive.Damaged()) {
    log.Line(command.archive + ": damaged archive (a member header cannot be read)");
    code = Worse(code, ARCHIVER_ERROR_DAMAGED);
  }
  // Folder times last, deepest first, since writing into a folder moves it.
  for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) dest.SetTime(it->first, it->second);

  // Names without a match are logged one by one, but the code changes only when none matched:
  // asked for "a.txt" and "b.txt" with only "a.txt" present, the run logs "b.txt" and keeps its
  // code.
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

// Writes one line per member into the log: size, method and name.
int List(const ParsedCommand& command, OutputLog& log) {
  lzh::LzhArchive archive;
  std::string error;
  if (!archive.Open(command.archive, &error)) {
    log.Line(error.empty() ? command.archive + ": not an LZH archive"
                           : "cannot open " + command.archive + ": " + error);
    return error.empty() ? ARCHIVER_ERROR_DAMAGED : ARCHIVER_ERROR_NOT_FOUND;
  }
  // Only members are charged here, since listing unpacks no data.
  Budget budget(archiver::LimitsFor(command));
  lzh::Entry entry;
  while (archive.Next(&entry)) {
    if (!budget.AddMember()) {
      log.Line(budget.Reason());
      return ARCHIVER_ERROR_BUDGET;
    }
    log.Line(std::to_string(entry.length) + " " + entry.method + " " + entry.name +
             (entry.directory ? "/" : ""));
  }
  if (archive.Damaged()) {
    log.Line(command.archive + ": damaged archive (a member header cannot be read)");
    return ARCHIVER_ERROR_DAMAGED;
  }
  return ARCHIVER_OK;
}

const lha::Format kLzh = {"LZH", Extract, List};

}  // namespace

ORVELLA_ARCHIVER_EXPORT int Unlha(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(commandLine, output, outputSize, [](std::string_view line, OutputLog& log) {
    return lha::RunCommand(line, kLzh, log);
  });
}

namespace {

// Reads the member list once; 0 when the file is no LZH archive (or has
// more members than the budget allows).
HARC OpenLzhWalk(const char* archivePath) {
  if (archivePath == nullptr) return 0;
  try {
    lzh::LzhArchive archive;
    std::string error;
    if (!archive.Open(archivePath, &error)) return 0;
    std::vector<archiver::Member> members;
    lzh::Entry entry;
    while (archive.Next(&entry)) {
      // Checked before adding, so exactly ARCHIVER_BUDGET_MEMBERS members still give a walk and
      // one more gives 0. No command line is involved, hence the fixed limit.
      if (members.size() >= ARCHIVER_BUDGET_MEMBERS) return 0;
      archiver::Member member;
      member.name = entry.name;
      member.originalSize = entry.length;
      member.compressedSize = entry.compressedLength;
      member.crc = entry.crc;
      member.attributes = entry.directory ? ARCHIVER_ATTR_DIRECTORY : entry.link ? ARCHIVER_ATTR_SYMLINK : 0;
      member.mtime = entry.mtime;
      member.method = entry.method;
      members.push_back(std::move(member));
    }
    if (members.empty()) return 0;
    // The walk gets the finished list, so the archive can be closed on return.
    return archiver::LibraryWalks().Open(std::move(members));
  } catch (...) {
    // Callers know only the handle, so an exception, such as a failed allocation, becomes 0 as
    // well.
    return 0;
  }
}

}  // namespace

// The second argument is an expression that uses `archivePath`, a name the macro itself has to
// provide.
ORVELLA_ARCHIVER_WALK_ENTRIES(Unlha, OpenLzhWalk(archivePath))
