// UNRAR32.DLL: unpacks RAR archives (versions 4 and 5, self-extracting ones
// too) and walks their members.
//
//   Unrar: "-x [switches] archive [folder/] [members...]"  with folders
//          "-e [switches] archive [folder/] [members...]"  without folders
//     -u  extract a member only when no file of its name exists or the file
//         is older (without -u existing files are replaced)
//     -y -s  accepted and ignored
//   "-a" (pack), "-d" (remove) and "-f" (self-extractor) give
//   ARCHIVER_ERROR_NOT_SUPPORTED.
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

ORVELLA_ARCHIVER_EXPORT int Unrar(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(
      commandLine, output, outputSize, [](std::string_view line, archiver::OutputLog& log) {
        archiver::CommandSyntax syntax{{"-x", "-e", "-a", "-d", "-f"}, "", {}};
        archiver::ParsedCommand command;
        std::string error;
        if (int code = archiver::ParseCommand(line, syntax, &command, &error)) {
          log.Line(error);
          return code;
        }
        if (command.command != "-x" && command.command != "-e") {
          log.Line("command " + command.command + " is not supported: RAR archives are read only");
          return ARCHIVER_ERROR_NOT_SUPPORTED;
        }
        archiver::LogUnknownSwitches(
            command, {"-u", "-y", "-s", "--max-bytes=*", "--max-members=*", "--max-seconds=*"}, log);
        archiver::la::ExtractOptions options;
        options.keepPaths = command.command == "-x";
        options.overwrite =
            command.Has("-u") ? archiver::la::Overwrite::kIfNewer : archiver::la::Overwrite::kAlways;
        return archiver::la::Extract(archiver::la::Family::kRar, command, options, log);
      });
}

ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(Unrar, ::archiver::la::Family::kRar)
