// ZIP32J.DLL: writes ZIP archives and walks their members.
//
//   Zip: "[switches] archive [base/] files..."   add or replace files
//        "-d [switches] archive members..."       remove members
//        "-A path"                                 not supported
//     -r   pack folders with their contents     -j  store last names only
//     -u   replace a member only by a newer file -D  store no folder entries
//     -S   pack hidden names (starting with ".") -0 .. -9  compression level
//     -v -q -o -k -FF -J  accepted and ignored
// File names are taken relative to the base folder (the current folder when
// none is given); wildcards are expanded.
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

namespace {

int Level(const archiver::ParsedCommand& command) {
  int level = -1;
  for (const std::string& word : command.switches) {
    if (word.size() == 2 && word[1] >= '0' && word[1] <= '9') level = word[1] - '0';
  }
  return level;
}

}  // namespace

ORVELLA_ARCHIVER_EXPORT int Zip(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(commandLine, output, outputSize,
                              [](std::string_view line, archiver::OutputLog& log) {
                                archiver::CommandSyntax syntax{{"-d", "-A"}, "a", {}};
                                archiver::ParsedCommand command;
                                std::string error;
                                if (int code = archiver::ParseCommand(line, syntax, &command, &error)) {
                                  log.Line(error);
                                  return code;
                                }
                                if (command.command == "-A") {
                                  log.Line("self-extracting archives are not supported");
                                  return ARCHIVER_ERROR_NOT_SUPPORTED;
                                }
                                archiver::LogUnknownSwitches(command,
                                                             {"-r",
                                                              "-j",
                                                              "-u",
                                                              "-D",
                                                              "-S",
                                                              "-v",
                                                              "-q",
                                                              "-o",
                                                              "-k",
                                                              "-FF",
                                                              "-J",
                                                              "-0",
                                                              "-1",
                                                              "-2",
                                                              "-3",
                                                              "-4",
                                                              "-5",
                                                              "-6",
                                                              "-7",
                                                              "-8",
                                                              "-9",
                                                              "--max-bytes=*",
                                                              "--max-members=*",
                                                              "--max-seconds=*"},
                                                             log);
                                archiver::la::PackOptions options;
                                options.family = archiver::la::Family::kZip;
                                options.recurse = command.Has("-r");
                                options.junkPaths = command.Has("-j");
                                options.onlyNewer = command.Has("-u");
                                options.folderEntries = !command.Has("-D");
                                options.includeHidden = command.Has("-S");
                                options.level = Level(command);
                                if (command.command == "-d") {
                                  // Removal has no base folder: a first name ending in "/" is a member.
                                  if (!command.destination.empty())
                                    command.members.insert(command.members.begin(), command.destination);
                                  return archiver::la::Remove(options, command, log);
                                }
                                return archiver::la::Pack(options, command, log);
                              });
}

ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(UnZip, ::archiver::la::Family::kZip)
