// The per-command budget that stops a decompression bomb: bytes written,
// time taken, folder depth, and members far above any collection. The limits sit far above any real MIDI
// archive; a command can lower them (never raise them) with the switches --max-bytes=N,
// --max-members=N and --max-seconds=N.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/archivers/ArchiverApi.h"

namespace archiver {

struct ParsedCommand;

struct BudgetLimits {
  uint64_t bytes = ARCHIVER_BUDGET_BYTES;      // written by one command
  uint64_t members = ARCHIVER_BUDGET_MEMBERS;  // looked at by one command or walk
  uint32_t depth = ARCHIVER_BUDGET_DEPTH;      // folders in one member path
  uint64_t seconds = ARCHIVER_BUDGET_SECONDS;  // taken by one command
};

// The default limits, lowered by the command's --max-bytes=,
// --max-members= and --max-seconds= switches when given (other values are
// ignored).
BudgetLimits LimitsFor(const ParsedCommand& command);

class Budget {
 public:
  explicit Budget(BudgetLimits limits = {});

  // Counts one more member; false once the member limit or the time is
  // passed.
  bool AddMember();
  // Counts bytes about to be written; false (and nothing counted) when they
  // would pass the byte limit, or when the time is passed.
  bool AddBytes(uint64_t count);
  // False when a path of `folders` folder steps is too deep.
  bool DepthOk(uint32_t folders) const;
  // True after any limit was passed; Reason() says which, as a log line.
  bool Exceeded() const { return !reason_.empty(); }
  const std::string& Reason() const { return reason_; }
  const BudgetLimits& Limits() const { return limits_; }
  uint64_t BytesWritten() const { return bytes_; }

 private:
  BudgetLimits limits_;
  uint64_t bytes_ = 0;
  uint64_t members_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::string reason_;

  bool InTime();
  bool Fail(std::string reason);
};

}  // namespace archiver
