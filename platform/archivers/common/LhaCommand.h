// The switches of the LHA command form, shared by UNLHA32.DLL and
// UNARJ32J.DLL (the ARJ driver sends the same command lines):
//   x -+ -x1  "/m/song.lzh" "/p/TEST/"
// -x0/-x1 drop or keep paths, -n1 keeps existing files (-n0: overwrite,
// the default), -jx<pattern> leaves matching members out; "-+",
// -w<folder> and every other -<letters><number> switch are accepted and
// change nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/Extraction.h"
#include "platform/archivers/common/OutputLog.h"

namespace lha {

struct Request {
  bool keepPaths = true;  // "x" keeps paths, "e" drops them; -x0/-x1 decide
  bool overwrite = true;
  bool test = false;                  // "t": check every member, write nothing
  std::vector<std::string> excluded;  // -jx patterns
};

// Reads the switches of an unpack ("x", "e") or test ("t") command.
Request ReadRequest(const archiver::ParsedCommand& command);

// The same for the extraction core.
archiver::ExtractRequest ExtractRequestOf(const Request& request);

// What a library of the LHA command form does with each command word.
struct Format {
  const char* name;  // "LZH", for the log
  // "x", "e", "t": unpack or test with the request read from the switches.
  int (*extract)(const archiver::ParsedCommand& command, const Request& request, archiver::OutputLog& log);
  // "l", "v": list the members into the log.
  int (*list)(const archiver::ParsedCommand& command, archiver::OutputLog& log);
};

// Parses one command line of the LHA form and runs it: x, e, t and l, v as
// `format` says; a u m f d s c (packing, deleting, self-extractors) give
// ARCHIVER_ERROR_NOT_SUPPORTED with a log line; anything else
// ARCHIVER_ERROR_COMMAND.
int RunCommand(std::string_view line, const Format& format, archiver::OutputLog& log);

}  // namespace lha
