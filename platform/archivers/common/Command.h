// Runs the body of a library's command entry: the log, the copy into the
// caller's buffer and the guard that turns any exception into an error code.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "platform/archivers/common/OutputLog.h"

namespace archiver {

// Calls `body` with the command line (empty for a null pointer) and a fresh
// log, copies the log into `output` (at most `outputSize` bytes, zero
// terminated) and returns the body's code. An exception thrown by the body
// gives ARCHIVER_ERROR_DAMAGED (std::bad_alloc: ARCHIVER_ERROR_BUDGET) and a
// log line.
int RunCommand(const char* commandLine, char* output, uint32_t outputSize,
               const std::function<int(std::string_view line, OutputLog& log)>& body);

// Of two codes met during one command, the one to report: the first fatal
// code stays; the per-member codes (ARCHIVER_ERROR_UNSAFE, _ENCRYPTED,
// _NO_MATCH) give way to
// any fatal code.
int Worse(int current, int next);

struct ParsedCommand;

// Logs one line for each switch of `command` that is not in `known`; an
// entry of `known` ending in "*" stands for every switch starting with the
// text before it. Unknown switches are accepted and otherwise ignored.
void LogUnknownSwitches(const ParsedCommand& command, std::initializer_list<std::string_view> known,
                        OutputLog& log);

}  // namespace archiver
