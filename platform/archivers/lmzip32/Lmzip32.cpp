// LMZIP32.DLL: unpacks and writes ZIP archives and walks their members; its
// entries spell "Unzip" with a lower-case z.
//
//   Unzip: "-x [switches] archive [folder/] [members...]"
//     -j  drop the member's folders   -o  replace existing files
//   Zip:   "-ru [switches] archive files..."  pack the files (folders with
//          their contents) into the archive, replacing members of the same
//          name; "-r" and "-u" alone are accepted as well.
//     -j  store last names only       -o  accepted and ignored
// File names are taken relative to the current folder (or a base folder
// word ending in "/" after the archive).
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

ORVELLA_ARCHIVER_EXPORT int Unzip(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(commandLine, output, outputSize,
                              [](std::string_view line, archiver::OutputLog& log) {
                                return archiver::la::UnpackZipCommand(line, false, log);
                              });
}

ORVELLA_ARCHIVER_EXPORT int Zip(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(
      commandLine, output, outputSize, [](std::string_view line, archiver::OutputLog& log) {
        archiver::CommandSyntax syntax{{"-ru", "-r", "-u"}, "", {}};
        archiver::ParsedCommand command;
        std::string error;
        if (int code = archiver::ParseCommand(line, syntax, &command, &error)) {
          log.Line(error);
          return code;
        }
        archiver::LogUnknownSwitches(
            command, {"-j", "-o", "--max-bytes=*", "--max-members=*", "--max-seconds=*"}, log);
        archiver::la::PackOptions options;
        options.family = archiver::la::Family::kZip;
        options.recurse = command.command != "-u";
        options.onlyNewer = command.command != "-r";
        options.junkPaths = command.Has("-j");
        return archiver::la::Pack(options, command, log);
      });
}

ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(Unzip, ::archiver::la::Family::kZip)
