// Starts Debian's arj program with an argument vector (no shell), stdin
// from /dev/null and a small fixed environment, in a process group of its
// own, and captures what it prints.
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

// The longest arj may run for one command, whatever its size; the library
// gives it a deadline scaled to the data it unpacks, below this.
inline constexpr std::chrono::milliseconds kArjTimeout{std::chrono::minutes(5)};

// Runs arj with `args` (without the program name), stopped at `timeout`.
// The program is looked up in /usr/bin, /bin and /usr/local/bin, in that
// order.
ProgramResult RunArj(const std::vector<std::string>& args, std::chrono::milliseconds timeout = kArjTimeout);

// Runs `program` (a full path) with `args` the same way, killing it (and
// anything it started, its process group) when it has not ended within
// `timeout`. The program is killed too when the calling thread ends before
// it (a caller that is killed leaves nothing running).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout);

}  // namespace arj
