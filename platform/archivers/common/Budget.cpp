/*
 * Holds one command to its limits on bytes, members and time, and keeps the text of the first
 * limit passed. LimitsFor lets the command's switches lower the defaults. The counting methods
 * fail through Fail, so their false result comes with a stored reason that later failures do not
 * replace.
 */
#include "platform/archivers/common/Budget.h"

#include <algorithm>
#include <charconv>

#include "platform/archivers/common/CommandLine.h"

namespace archiver {

namespace {

// The switch's number when it parses and is below `current`.
uint64_t Lowered(const ParsedCommand& command, std::string_view prefix, uint64_t current) {
  auto text = command.Value(prefix);
  if (!text) return current;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // "12x", an empty value or a number too big for 64 bits leaves the limit as it was.
  if (ec != std::errc() || end != text->data() + text->size()) return current;
  return value < current ? value : current;
}

}  // namespace

BudgetLimits LimitsFor(const ParsedCommand& command) {
  BudgetLimits limits;
  limits.bytes = Lowered(command, "--max-bytes=", limits.bytes);
  limits.members = Lowered(command, "--max-members=", limits.members);
  limits.seconds = Lowered(command, "--max-seconds=", limits.seconds);
  return limits;
}

Budget::Budget(BudgetLimits limits)
    : limits_(limits),
      deadline_(std::chrono::steady_clock::now() +
                std::chrono::seconds(std::min<uint64_t>(limits.seconds, 100ull * 365 * 24 * 3600))) {}

bool Budget::Fail(std::string reason) {
  if (reason_.empty()) reason_ = std::move(reason);
  return false;
}

bool Budget::InTime() {
  if (std::chrono::steady_clock::now() <= deadline_) return true;
  return Fail("stopped: more than " + std::to_string(limits_.seconds) + " seconds (budget)");
}

bool Budget::AddMember() {
  if (++members_ > limits_.members) {
    return Fail("stopped: more than " + std::to_string(limits_.members) + " members (budget)");
  }
  return InTime();
}

bool Budget::AddBytes(uint64_t count) {
  if (!InTime()) return false;
  // Subtracting cannot wrap because bytes_ never passes the limit, while bytes_ + count could.
  // With limit 100 and 90 counted, 11 is refused and 10 fits.
  if (count > limits_.bytes - bytes_) {
    return Fail("stopped: more than " + std::to_string(limits_.bytes) + " bytes to write (budget)");
  }
  bytes_ += count;
  return true;
}

// Leaves reason_ alone, so a path that is too deep does not make Exceeded() true.
bool Budget::DepthOk(uint32_t folders) const { return folders <= limits_.depth; }

}  // namespace archiver
