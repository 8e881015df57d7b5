// UNLHA32.DLL: reads LZH archives (every method liblhasa knows, header
// levels 0 to 3, self-extracting archives with a stub in front) and unpacks
// them below a destination folder. Packing is not supported.
//
// Command words: "x" (unpack, paths kept), "e" (unpack, paths dropped),
// "t" (test: decompress and check every member, write nothing), "l"/"v"
// (list into the log); "a", "u", "m", "f", "d", "s", "c" are packing and
// self-extractor commands and give ARCHIVER_ERROR_NOT_SUPPORTED. The
// switches are described in ArchiverApi.h.

#include <deque>
#include <memory>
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
#include "platform/archivers/common/Walk.h"
#include "platform/archivers/unlha32/DecodeAhead.h"
#include "platform/archivers/unlha32/LzhArchive.h"

namespace {

using archiver::Budget;
using archiver::OutputLog;
using archiver::ParsedCommand;

// The members of an LZH archive for the extraction core. With `ahead`
// (when the core will ask for every member's data), headers are read a few
// members ahead while those members are worth decoding on worker threads
// (DecodeAhead.h); any other member is decoded in turn, when the core asks
// for its data.
class LzhSource : public archiver::MemberSource {
 public:
  LzhSource(lzh::LzhArchive& archive, const std::string& path, bool ahead)
      : archive_(archive), path_(path), workers_(ahead ? lzh::DecodeAhead::WorkersForThisMachine() : 0) {
    if (workers_ > 0) ahead_ = std::make_unique<lzh::DecodeAhead>(archive_, workers_);
  }

  Next Read(archiver::SourceMember* member, std::string* line, int* code) override {
    // The member before, if its data was not asked for.
    if (current_.ahead && !current_.taken) ahead_->Drop();
    current_ = Member{};
    Fill();
    if (queue_.empty()) {
      if (!archive_.Damaged()) return Next::kEnd;
      *line = "damaged archive: " + path_ + ": a member header cannot be read";
      *code = ARCHIVER_ERROR_DAMAGED;
      return Next::kFailed;
    }
    current_ = std::move(queue_.front());
    queue_.pop_front();
    Fill();
    const lzh::Entry& entry = current_.entry;
    member->name = entry.name;
    member->kind = entry.directory ? archiver::MemberKind::kFolder
                   : entry.link    ? archiver::MemberKind::kSymlink
                                   : archiver::MemberKind::kFile;
    member->linkTarget = entry.target;
    member->hasTime = true;
    member->mtime = entry.mtime;
    // liblhasa checks the length and the CRC itself.
    member->expectedSize = static_cast<int64_t>(entry.length);
    return Next::kMember;
  }

  archiver::DataOutcome CopyData(archiver::MemberData& data) override {
    const lzh::DataSink sink = [&](const uint8_t* bytes, std::size_t size) {
      return data.Append(bytes, size);
    };
    lzh::DataResult result;
    if (current_.ahead) {
      current_.taken = true;
      result = ahead_->Take(sink);
    } else {
      result = archive_.ReadData(current_.place, sink);
    }
    switch (result) {
      case lzh::DataResult::kOk:
      case lzh::DataResult::kStopped:  // the core knows why
        return {};
      case lzh::DataResult::kUnsupported:
        return {archiver::DataOutcome::kSkipped, "method " + current_.entry.method + " is not supported"};
      case lzh::DataResult::kDamaged: break;
    }
    return {archiver::DataOutcome::kDamaged, "data cut short or checksum wrong"};
  }

 private:
  struct Member {
    lzh::Entry entry;
    lzh::DataPlace place;
    bool ahead = false;  // queued for the workers
    bool taken = false;  // its data was asked for
  };

  // Reads headers ahead while the members are worth decoding ahead (at
  // least the next one, and never more than a few members' memory).
  void Fill() {
    while (!ended_ && queue_.size() < 2 * workers_ + 2) {
      if (!queue_.empty() && !queue_.back().ahead) return;
      Member next;
      if (!archive_.Next(&next.entry)) {
        ended_ = true;
        return;
      }
      next.place = archive_.Place();
      next.ahead = ahead_ != nullptr && !next.entry.directory && !next.entry.link &&
                   lzh::DecodeAhead::Worth(next.place);
      if (next.ahead) ahead_->Add(next.place);
      queue_.push_back(std::move(next));
    }
  }

  lzh::LzhArchive& archive_;
  const std::string& path_;
  const unsigned workers_;
  std::unique_ptr<lzh::DecodeAhead> ahead_;
  std::deque<Member> queue_;
  Member current_;
  bool ended_ = false;
};

// Unpacks (or with request.test, checks) the members of the archive named
// by the command below its destination folder.
int Extract(const ParsedCommand& command, const lha::Request& request, OutputLog& log) {
  lzh::LzhArchive archive;
  std::string error;
  if (!archive.Open(command.archive, &error)) {
    if (!error.empty()) {
      log.Line("cannot open " + command.archive + ": " + error);
      return ARCHIVER_ERROR_NOT_FOUND;
    }
    log.Line(command.archive + ": not an LZH archive");
    return ARCHIVER_ERROR_DAMAGED;
  }
  const archiver::ExtractRequest extract = lha::ExtractRequestOf(request);
  // Members named or left out: most are passed over, none decoded ahead.
  LzhSource source(archive, command.archive, command.members.empty() && extract.excluded.empty());
  return archiver::ExtractMembers(source, command, extract, log);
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
    log.Line("damaged archive: " + command.archive + ": a member header cannot be read");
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
