// Starts Debian's arj program with an argument vector (no shell), stdin
// from /dev/null and a small fixed environment, and captures what it
// prints.
#pragma once

#include <string>
#include <vector>

namespace arj {

struct ProgramResult {
  bool started = false;  // false: arj is not installed or could not start
  int exitCode = -1;     // the exit status, or -1 when it died of a signal
  std::string output;    // stdout and stderr together
};

// Runs arj with `args` (without the program name). The program is looked up
// in /usr/bin, /bin and /usr/local/bin, in that order.
ProgramResult RunArj(const std::vector<std::string>& args);

}  // namespace arj
