/*
 * Runs one unpack or test command, pulling members from a MemberSource one at a time and writing
 * them below a destination folder. Run opens the destination, then hands each header to Member,
 * which filters and checks the name and passes the work to Folder, File or the link calls. File
 * data flows from the source's CopyData through a Sink, which charges the budget, into a
 * MemberFile that gets its name on commit. Handlers return true to go on and false to stop, while
 * the result code gathers in one field. An atomic flag, set from outside, is looked at between
 * members.
 */
#include "platform/archivers/common/Extraction.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/Walk.h"

namespace archiver {

namespace {

// Set by ArchiverInterrupt: every command stops before its next member.
std::atomic<bool> interrupted{false};

// A member's data on its way: into the member's file (or, for a test,
// nowhere), each byte counted against the budget first.
class Sink : public MemberData {
 public:
  Sink(Budget& budget, MemberFile* file) : budget_(budget), file_(file) {}

  // The budget is charged for growth in length, not for bytes passed in. With length_ at 10, 5
  // bytes at offset 20 end at 25 and charge 15, the gap included; bytes rewritten below length_
  // charge nothing.
  bool Write(const void* data, std::size_t size, int64_t offset) override {
    const int64_t end = offset + static_cast<int64_t>(size);
    if (end > length_ && !Grow(end)) return false;
    if (file_ != nullptr && size > 0 && !file_->Write(data, size, offset)) return Failed();
    return true;
  }
  int64_t Length() const override { return length_; }
  bool SetLength(int64_t length) override {
    // Cutting gives nothing back to the budget: going from 100 to 40 and then growing to 60
    // charges another 20.
    if (length > length_ && !Grow(length)) return false;
    if (file_ != nullptr && !file_->SetLength(length)) return Failed();
    length_ = length;
    return true;
  }

  bool OverBudget() const { return overBudget_; }
  int WriteErrno() const { return writeErrno_; }

 private:
  bool Grow(int64_t end) {
    if (!budget_.AddBytes(static_cast<uint64_t>(end - length_))) {
      overBudget_ = true;
      return false;
    }
    length_ = end;
    return true;
  }
  bool Failed() {
    writeErrno_ = errno != 0 ? errno : EIO;
    return false;
  }

  Budget& budget_;
  MemberFile* file_;
  int64_t length_ = 0;
  bool overBudget_ = false;
  int writeErrno_ = 0;
};

class Extraction {
 public:
  Extraction(MemberSource& source, const ParsedCommand& command, const ExtractRequest& request,
             OutputLog& log)
      : source_(source),
        command_(command),
        request_(request),
        log_(log),
        budget_(LimitsFor(command)),
        matched_(command.members.size(), false) {}

  int Run();

 private:
  // Handles one member; false when the command stops.
  bool Member(const SourceMember& member);
  bool Folder(const SourceMember& member, const std::string& relative);
  bool File(const SourceMember& member, const std::string& relative, bool overwrite);
  // Whether the member is asked for (and not left out); records which of
  // the command's patterns matched.
  bool Wanted(const std::string& name);
  // The member goes on being refused; the command goes on.
  bool Refuse(const std::string& name, const std::string& why) {
    log_.Line("refused " + name + ": " + why);
    code_ = Worse(code_, ARCHIVER_ERROR_UNSAFE);
    return true;
  }
  bool Note(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return true;
  }
  // The command stops here.
  bool Stop(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return false;
  }
  // count_ is empty in a test, so nothing is counted then. Links count along with files; folders
  // do not come through here.
  bool Done(const std::string& relative) {
    log_.Line((request_.test ? "ok " : "extracted ") + relative);
    if (count_) count_->Add();
    return true;
  }

  MemberSource& source_;
  const ParsedCommand& command_;
  const ExtractRequest& request_;
  OutputLog& log_;
  Budget budget_;
  Destination destination_;
  std::vector<bool> matched_;
  std::vector<std::pair<std::string, int64_t>> folderTimes_;
  std::optional<ExtractedCount> count_;
  int code_ = ARCHIVER_OK;
};

int Extraction::Run() {
  if (!request_.test) {
    std::string error;
    if (command_.destination.empty()) {
      Stop(ARCHIVER_ERROR_COMMAND, "no destination folder given");
      return code_;
    }
    if (!destination_.Open(command_.destination, &error)) {
      Stop(ARCHIVER_ERROR_WRITE, "cannot use " + command_.destination + ": " + error);
      return code_;
    }
    // Set up after Open has succeeded, so a destination that cannot be used gives no count line.
    // The line is written when the Extraction is destroyed, after whatever Run logs.
    count_.emplace(log_);
  }
  // Stays false when the loop stops early. The end check and the report of unmatched patterns are
  // then passed over, since members not yet read might have matched.
  bool whole = false;
  for (;;) {
    if (interrupted.load(std::memory_order_relaxed)) {
      Stop(ARCHIVER_ERROR_INTERRUPTED, "stopped: the program is ending");
      break;
    }
    SourceMember member;
    std::string line;
    int code = ARCHIVER_ERROR_DAMAGED;
    MemberSource::Next next = source_.Read(&member, &line, &code);
    if (next == MemberSource::Next::kEnd) {
      whole = true;
      break;
    }
    if (next == MemberSource::Next::kFailed) {
      Stop(code, line);
      break;
    }
    if (!Member(member)) break;
  }
  if (whole) {
    const std::string end = source_.CheckEnd();
    if (!end.empty()) Note(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + end);
  }
  // Folder times last, deepest first, since writing into a folder moves it.
  for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend(); ++it) {
    destination_.SetTime(it->first, it->second);
  }
  if (whole && !command_.members.empty()) {
    bool any = false;
    for (std::size_t i = 0; i < matched_.size(); ++i) {
      if (!matched_[i]) log_.Line("no member matches " + command_.members[i]);
      any = any || matched_[i];
    }
    // One match is enough to keep the code: with two patterns and one of them matched, the other
    // gets a line but ARCHIVER_ERROR_NO_MATCH is not merged in.
    if (!any) code_ = Worse(code_, ARCHIVER_ERROR_NO_MATCH);
  }
  return code_;
}

// Exclusion comes first, so a left-out member does not mark a pattern as matched. The second loop
// runs on after a match, because a member that fits patterns 0 and 2 must mark both or Run would
// report one as unmatched.
bool Extraction::Wanted(const std::string& name) {
  for (const std::string& pattern : request_.excluded) {
    if (MatchPattern(pattern, name)) return false;
  }
  if (command_.members.empty()) return true;
  bool any = false;
  for (std::size_t i = 0; i < command_.members.size(); ++i) {
    if (MatchPattern(command_.members[i], name)) {
      matched_[i] = true;
      any = true;
    }
  }
  return any;
}

bool Extraction::Member(const SourceMember& member) {
  // Counted before Wanted, so members nobody asked for use up the member budget too. Those then
  // end without a line, even with a name that would be refused.
  if (!budget_.AddMember()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  const std::string& name = member.name;
  if (!Wanted(name)) return true;

  std::string relative;
  const NameVerdict verdict = CleanMemberName(name, &relative, budget_.Limits().depth);
  if (verdict == NameVerdict::kTooDeep) {
    return Stop(ARCHIVER_ERROR_BUDGET, "stopped: " + name + ": " + VerdictText(verdict) + " (budget)");
  }
  // "./" names the destination itself: nothing to do ("/" is refused).
  if (verdict == NameVerdict::kEmpty && member.kind == MemberKind::kFolder && !name.empty() &&
      name[0] != '/' && name[0] != '\\') {
    return true;
  }
  if (verdict != NameVerdict::kOk) return Refuse(name, VerdictText(verdict));
  if (!member.refused.empty()) return Refuse(name, member.refused);
  if (member.kind == MemberKind::kFolder) return Folder(member, relative);
  if (member.kind == MemberKind::kOther) return Refuse(name, "not a file, folder or link");
  if (!member.skipped.empty()) {
    return Note(member.skipCode != 0 ? member.skipCode : ARCHIVER_ERROR_DAMAGED,
                "skipped " + name + ": " + member.skipped);
  }
  // From here on `relative` may be just the last step, so "a/x.mid" and "b/x.mid" aim at the same
  // place and `overwrite` decides what happens to the second.
  if (!request_.keepPaths) relative = LastStep(relative);

  bool overwrite = request_.overwrite == Overwrite::kAlways;
  // kIfNewer becomes a plain yes or no for this member. Against a file of time 100, a member of
  // time 101 replaces it, while one of time 100 or with no time leaves it; where Stat finds
  // nothing the answer is yes.
  if (request_.overwrite == Overwrite::kIfNewer && !request_.test) {
    struct stat st {};
    overwrite = !destination_.Stat(relative, &st) || (member.hasTime && member.mtime > st.st_mtime);
  }
  if (member.kind == MemberKind::kFile) return File(member, relative, overwrite);

  std::string error;
  OutputResult result = OutputResult::kOk;
  if (member.kind == MemberKind::kHardLink) {
    std::string target;
    if (CleanMemberName(member.linkTarget, &target, budget_.Limits().depth) != NameVerdict::kOk) {
      return Refuse(name, "hard link to " + member.linkTarget + " leaves the destination");
    }
    // The linked file was itself written under its last step, so the target is cut the same way or
    // it would not be found.
    if (!request_.keepPaths) target = LastStep(target);
    if (request_.test) return Done(relative);
    result = destination_.MakeHardLink(relative, target, overwrite, &error);
  } else {
    // Checked against the path the link will really have. "a/l" pointing to "../b" passes with
    // paths kept, but with paths dropped the link is "l" in the destination itself, and the same
    // text is refused.
    if (!LinkStaysInside(relative, member.linkTarget)) {
      return Refuse(name, "link to " + member.linkTarget + " leaves the destination");
    }
    if (request_.test) return Done(relative);
    result = destination_.MakeLink(relative, member.linkTarget, overwrite, &error);
  }
  if (result == OutputResult::kExists) return Note(ARCHIVER_OK, "kept existing " + relative);
  // kUnsafe concerns this one place, so the next member is still tried; other failures would
  // probably meet the next member too and end the command.
  if (result == OutputResult::kUnsafe) return Refuse(relative, error);
  if (result != OutputResult::kOk) return Stop(ARCHIVER_ERROR_WRITE, error);
  if (member.kind == MemberKind::kSymlink && member.hasTime) destination_.SetTime(relative, member.mtime);
  return Done(relative);
}

bool Extraction::Folder(const SourceMember& member, const std::string& relative) {
  if (!request_.keepPaths || request_.test) return true;
  std::string error;
  const OutputResult made = destination_.MakeFolders(relative, &error);
  if (made == OutputResult::kUnsafe) return Refuse(relative + "/", error);
  if (made != OutputResult::kOk) return Stop(ARCHIVER_ERROR_WRITE, error);
  if (member.hasTime) folderTimes_.emplace_back(relative, member.mtime);
  return true;
}

bool Extraction::File(const SourceMember& member, const std::string& relative, bool overwrite) {
  // An announced size is held against what is left before a file is begun: with a limit of 1000
  // and BytesWritten() at 400, 600 goes on and 601 stops. The Sink still counts the real bytes.
  if (member.hasSize && member.size > budget_.Limits().bytes - budget_.BytesWritten()) {
    return Stop(ARCHIVER_ERROR_BUDGET,
                "stopped: more than " + std::to_string(budget_.Limits().bytes) + " bytes to write (budget)");
  }
  MemberFile file;
  std::string error;
  if (!request_.test) {
    // The mode keeps the permission bits and gives the owner read and write: 0444 is passed as
    // 0644, 04755 as 0755. The size, or -1 when unknown, lets Begin choose between holding the
    // member in memory and opening a file at once.
    const OutputResult begun =
        destination_.Begin(relative, overwrite, &file, &error, (member.mode & 0777) | 0600,
                           member.hasSize ? static_cast<int64_t>(member.size) : member.expectedSize);
    if (begun == OutputResult::kExists) return Note(ARCHIVER_OK, "kept existing " + relative);
    if (begun == OutputResult::kUnsafe) return Refuse(relative, error);
    if (begun != OutputResult::kOk) return Stop(ARCHIVER_ERROR_WRITE, error);
  }
  Sink sink(budget_, request_.test ? nullptr : &file);
  errno = 0;
  const DataOutcome outcome = source_.CopyData(sink);
  // `file` removes what was written unless it is committed.
  if (sink.OverBudget()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  if (sink.WriteErrno() != 0) {
    return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + relative + ": " + std::strerror(sink.WriteErrno()));
  }
  switch (outcome.kind) {
    case DataOutcome::kWhole: break;
    case DataOutcome::kSkipped:
      return Note(ARCHIVER_ERROR_DAMAGED, "skipped " + relative + ": " + outcome.why);
    case DataOutcome::kDamaged:
      return Note(ARCHIVER_ERROR_DAMAGED, "damaged " + relative + ": " + outcome.why);
    case DataOutcome::kUnreadable:
      return Stop(ARCHIVER_ERROR_DAMAGED, "damaged " + relative + ": " + outcome.why);
    case DataOutcome::kCannot:
      return Stop(outcome.code != 0 ? outcome.code : ARCHIVER_ERROR_NOT_SUPPORTED,
                  "cannot unpack " + relative + ": " + outcome.why);
  }
  if (member.hasSize && sink.Length() != static_cast<int64_t>(member.size)) {
    return Note(ARCHIVER_ERROR_DAMAGED, "damaged " + relative + ": " + std::to_string(sink.Length()) +
                                            " of " + std::to_string(member.size) + " bytes");
  }
  if (!request_.test) {
    const struct timespec mtime = {static_cast<time_t>(member.mtime), member.mtimeNsec};
    const OutputResult committed = destination_.Commit(&file, member.hasTime ? &mtime : nullptr, &error);
    if (committed == OutputResult::kUnsafe) return Refuse(relative, error);
    if (committed != OutputResult::kOk) return Stop(ARCHIVER_ERROR_WRITE, error);
  }
  return Done(relative);
}

}  // namespace

int ExtractMembers(MemberSource& source, const ParsedCommand& command, const ExtractRequest& request,
                   OutputLog& log) {
  static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
  Extraction extraction(source, command, request, log);
  return extraction.Run();
}

std::string LastStep(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

void SetInterrupted(bool on) { interrupted.store(on, std::memory_order_relaxed); }

}  // namespace archiver
