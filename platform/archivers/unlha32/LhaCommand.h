// The switches of the LHA command form, shared by UNLHA32.DLL and
// UNARJ32J.DLL (the ARJ driver sends the same command lines):
//   x -+ -x1  "/m/song.lzh" "/p/TEST/"
// -x0/-x1 drop or keep paths, -n1 keeps existing files (-n0: overwrite,
// the default), -jx<pattern> leaves matching members out; "-+",
// -w<folder> and every other -<letters><number> switch are accepted and
// change nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/archivers/common/CommandLine.h"

namespace lha {

struct Request {
  bool keepPaths = true;  // "x" keeps paths, "e" drops them; -x0/-x1 decide
  bool overwrite = true;
  bool test = false;                  // "t": check every member, write nothing
  std::vector<std::string> excluded;  // -jx patterns
};

// Reads the switches of an unpack ("x", "e") or test ("t") command.
Request ReadRequest(const archiver::ParsedCommand& command);

// True when the member `name` is to be handled: no members named or one of
// the named patterns matches it (recorded in `matched`, one flag per named
// member), and no -jx pattern matches it.
bool Wanted(const std::string& name, const archiver::ParsedCommand& command, const Request& request,
            std::vector<bool>* matched);

// The last step of a cleaned relative path ("a/b/c.mid" gives "c.mid").
std::string LastStep(const std::string& relative);

}  // namespace lha
