// CAB32.DLL: unpacks cabinet files and walks their members.
//
//   Cab: "-x [switches] archive [folder/] [members...]"
//     -j  drop the member's folders   -o  replace existing files
//     -i -r  accepted and ignored
//   "-a" (pack) and "-f" (self-extractor) give ARCHIVER_ERROR_NOT_SUPPORTED.
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

ORVELLA_ARCHIVER_EXPORT int Cab(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(
      commandLine, output, outputSize, [](std::string_view line, archiver::OutputLog& log) {
        archiver::CommandSyntax syntax{{"-x", "-a", "-f"}, "", {}};
        archiver::ParsedCommand command;
        std::string error;
        if (int code = archiver::ParseCommand(line, syntax, &command, &error)) {
          log.Line(error);
          return code;
        }
        if (command.command != "-x") {
          log.Line("command " + command.command + " is not supported: cabinet files are read only");
          return ARCHIVER_ERROR_NOT_SUPPORTED;
        }
        archiver::LogUnknownSwitches(
            command, {"-j", "-o", "-i", "-r", "--max-bytes=*", "--max-members=*", "--max-seconds=*"}, log);
        archiver::la::ExtractOptions options;
        options.keepPaths = !command.Has("-j");
        options.overwrite =
            command.Has("-o") ? archiver::la::Overwrite::kAlways : archiver::la::Overwrite::kNever;
        return archiver::la::Extract(archiver::la::Family::kCab, command, options, log);
      });
}

ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(Cab, ::archiver::la::Family::kCab)
