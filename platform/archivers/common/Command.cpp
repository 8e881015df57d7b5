/*
 * Runs a command body and turns what it throws into a log line and a result code; the log is
 * copied out on success and failure alike.
 */
#include "platform/archivers/common/Command.h"

#include <exception>
#include <new>
#include <string>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/CommandLine.h"

namespace archiver {

int RunCommand(const char* commandLine, char* output, uint32_t outputSize,
               const std::function<int(std::string_view line, OutputLog& log)>& body) {
  OutputLog log;
  int code;
  try {
    code = body(commandLine ? std::string_view(commandLine) : std::string_view(), log);
  } catch (const std::bad_alloc&) {
    // This handler must stay first, since std::bad_alloc is a std::exception and would otherwise
    // be reported as damage.
    log.Line("stopped: out of memory");
    code = ARCHIVER_ERROR_BUDGET;
  } catch (const std::exception& e) {
    log.Line(std::string("error: ") + e.what());
    code = ARCHIVER_ERROR_DAMAGED;
  } catch (...) {
    log.Line("error: unexpected failure");
    code = ARCHIVER_ERROR_DAMAGED;
  }
  log.CopyTo(output, outputSize);
  return code;
}

namespace {
bool PerMember(int code) {
  return code == ARCHIVER_ERROR_UNSAFE || code == ARCHIVER_ERROR_ENCRYPTED || code == ARCHIVER_ERROR_NO_MATCH;
}
}  // namespace

// The first fatal code wins, else the first per-member one, so pass codes in the order they
// occurred: 0x8004 then 0x8003 gives 0x8003, and a later 0x8005 changes nothing.
int Worse(int current, int next) {
  if (current == ARCHIVER_OK) return next;
  if (next == ARCHIVER_OK) return current;
  if (PerMember(current) && !PerMember(next)) return next;
  return current;
}

void LogUnknownSwitches(const ParsedCommand& command, std::initializer_list<std::string_view> known,
                        OutputLog& log) {
  for (const std::string& word : command.switches) {
    bool found = false;
    for (std::string_view k : known) {
      if (!k.empty() && k.back() == '*') {
        // A trailing "*" makes the entry a prefix: "--max-bytes=*" accepts "--max-bytes=500",
        // while "-o" accepts only itself.
        found = std::string_view(word).substr(0, k.size() - 1) == k.substr(0, k.size() - 1);
      } else {
        found = word == k;
      }
      if (found) break;
    }
    if (!found) log.Line("ignored switch " + word);
  }
}

}  // namespace archiver
