/*
 * Turns one LHA-style command line into a call through a format's function table. RunCommand
 * parses the line and picks the function by command word; the unpack and test words also get a
 * Request that ReadRequest builds from the switches. Wanted and LastStep are helpers that keep no
 * state between calls.
 */
#include "platform/archivers/unlha32/LhaCommand.h"

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Walk.h"

namespace lha {

Request ReadRequest(const archiver::ParsedCommand& command) {
  Request request;
  request.keepPaths = command.command != "e";
  request.test = command.command == "t";
  // Switches apply in order on top of the command word, so the last one wins: "e" with "-x0 -x1"
  // ends up keeping paths.
  for (const std::string& s : command.switches) {
    if (s == "-x0") request.keepPaths = false;
    if (s == "-x1") request.keepPaths = true;
    if (s == "-n1") request.overwrite = false;
    if (s == "-n0") request.overwrite = true;
    if (s.rfind("-jx", 0) == 0 && s.size() > 3) request.excluded.push_back(s.substr(3));
  }
  return request;
}

bool Wanted(const std::string& name, const archiver::ParsedCommand& command, const Request& request,
            std::vector<bool>* matched) {
  for (const std::string& pattern : request.excluded) {
    if (archiver::MatchPattern(pattern, name)) return false;
  }
  if (command.members.empty()) return true;
  bool any = false;
  // The loop does not stop at the first hit, so overlapping patterns each get their flag.
  // `matched` must already hold one flag per named member.
  for (std::size_t i = 0; i < command.members.size(); ++i) {
    if (archiver::MatchPattern(command.members[i], name)) {
      (*matched)[i] = true;
      any = true;
    }
  }
  return any;
}

std::string LastStep(const std::string& relative) {
  auto slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

int RunCommand(std::string_view line, const Format& format, archiver::OutputLog& log) {
  archiver::CommandSyntax syntax;
  syntax.commands = {"x", "e", "t", "l", "v", "a", "u", "m", "f", "d", "s", "c"};
  archiver::ParsedCommand command;
  std::string error;
  if (int code = archiver::ParseCommand(line, syntax, &command, &error); code != ARCHIVER_OK) {
    log.Line(error);
    return code;
  }
  const std::string& word = command.command;
  if (word == "x" || word == "e" || word == "t") return format.extract(command, ReadRequest(command), log);
  if (word == "l" || word == "v") return format.list(command, log);
  log.Line("command " + word + ": packing, deleting and self-extractors are not supported for " +
           format.name);
  return ARCHIVER_ERROR_NOT_SUPPORTED;
}

}  // namespace lha
