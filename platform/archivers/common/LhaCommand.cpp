/*
 * Turns one LHA-style command line into a call of the format's extract or list function.
 * RunCommand parses the line, ReadRequest reads the switches, and ExtractRequestOf converts the
 * result for the extraction core.
 */
#include "platform/archivers/common/LhaCommand.h"

#include "platform/archivers/ArchiverApi.h"

namespace lha {

Request ReadRequest(const archiver::ParsedCommand& command) {
  Request request;
  request.keepPaths = command.command != "e";
  request.test = command.command == "t";
  // Switches are applied in order after the command word has set the defaults, so the last one
  // wins: "e" with "-x1" keeps paths, and "-n1 -n0" overwrites.
  for (const std::string& s : command.switches) {
    if (s == "-x0") request.keepPaths = false;
    if (s == "-x1") request.keepPaths = true;
    if (s == "-n1") request.overwrite = false;
    if (s == "-n0") request.overwrite = true;
    // "-jx*.txt" adds "*.txt"; a bare "-jx" has no pattern and is ignored.
    if (s.rfind("-jx", 0) == 0 && s.size() > 3) request.excluded.push_back(s.substr(3));
  }
  return request;
}

archiver::ExtractRequest ExtractRequestOf(const Request& request) {
  archiver::ExtractRequest out;
  out.keepPaths = request.keepPaths;
  out.overwrite = request.overwrite ? archiver::Overwrite::kAlways : archiver::Overwrite::kNever;
  out.test = request.test;
  out.excluded = request.excluded;
  return out;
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
