// Starts Debian's arj program with an argument vector (no shell), stdin
// from /dev/null and a small fixed environment, and captures what it
// prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace arj {

struct ProgramResult {
  bool started = false;   // false: arj is not installed or could not start
  bool timedOut = false;  // true: it was still running at the deadline and was killed
  int exitCode = -1;      // the exit status, or -1 when it died of a signal
  std::string output;     // stdout and stderr together
};

// How long arj may run for one command. Far more than any real archive of
// this program's kind needs; it only keeps a program that hangs on a crafted
// archive from blocking the caller for ever.
inline constexpr std::chrono::milliseconds kArjTimeout{std::chrono::minutes(5)};

// Runs arj with `args` (without the program name). The program is looked up
// in /usr/bin, /bin and /usr/local/bin, in that order.
ProgramResult RunArj(const std::vector<std::string>& args);

// Runs `program` (a full path) with `args` the same way, killing it when it
// has not ended within `timeout`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout);

}  // namespace arj
