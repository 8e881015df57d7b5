// tar32.dll: unpacks and writes tar archives, plain and compressed with gzip,
// compress or bzip2, unpacks single compressed files (.gz, .Z, .bz2) to the
// file inside, walks their members and tells their type.
//
//   Tar: "x [switches] -f archive [-o folder/] [members...]"  unpack
//        "c [switches] -f archive [-o base/] files..."         pack
//     --use-directory=0  drop the member's folders (1, the default: keep)
//     -z, -zN            (pack) gzip, level N;  -B, -BN  bzip2;  -Z  compress;
//                        (unpack) accepted: the compression is detected
//     -AH -I -g --display-dialog=N --check-all-path=N  accepted and ignored
//   Unpacking replaces existing files. Without "-f" the first file word is
//   the archive; without "-o" the folder is the word after it when it ends
//   in "/". Other commands give ARCHIVER_ERROR_NOT_SUPPORTED.
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

namespace {

// The compression and level that -z/-zN, -B/-BN or -Z ask for.
void Compression(const archiver::ParsedCommand& command, archiver::la::PackOptions* options) {
  for (const std::string& word : command.switches) {
    if (word.size() < 2 || word[0] != '-' || word[1] == '-') continue;
    char letter = word[1];
    if (letter != 'z' && letter != 'B' && letter != 'Z') continue;
    std::string rest = word.substr(2);
    if (!rest.empty() && (rest.size() != 1 || rest[0] < '0' || rest[0] > '9')) continue;
    options->compression = letter == 'z'   ? archiver::la::Compression::kGzip
                           : letter == 'B' ? archiver::la::Compression::kBzip2
                                           : archiver::la::Compression::kCompress;
    options->level = rest.empty() ? -1 : rest[0] - '0';
  }
}

}  // namespace

ORVELLA_ARCHIVER_EXPORT int Tar(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(
      commandLine, output, outputSize, [](std::string_view line, archiver::OutputLog& log) {
        archiver::CommandSyntax syntax{
            {"x", "c", "-x", "-c", "a", "u", "d", "s", "-a", "-d", "-s"}, "", {"-f", "-o"}};
        archiver::ParsedCommand command;
        std::string error;
        if (int code = archiver::ParseCommand(line, syntax, &command, &error)) {
          log.Line(error);
          return code;
        }
        bool unpack = command.command == "x" || command.command == "-x";
        bool pack = command.command == "c" || command.command == "-c";
        if (!unpack && !pack) {
          log.Line("command " + command.command + " is not supported");
          return ARCHIVER_ERROR_NOT_SUPPORTED;
        }
        archiver::LogUnknownSwitches(
            command,
            {"--use-directory=*", "-z*", "-B*", "-Z", "-AH", "-I", "-g", "--display-dialog=*",
             "--check-all-path=*", "--max-bytes=*", "--max-members=*", "--max-seconds=*"},
            log);
        if (unpack) {
          archiver::la::ExtractOptions options;
          options.keepPaths = command.Value("--use-directory=").value_or("1") != "0";
          options.overwrite = archiver::la::Overwrite::kAlways;
          return archiver::la::Extract(archiver::la::Family::kTar, command, options, log);
        }
        archiver::la::PackOptions options;
        options.family = archiver::la::Family::kTar;
        options.recurse = true;
        options.keepExisting = false;
        options.junkPaths = command.Value("--use-directory=").value_or("1") == "0";
        Compression(command, &options);
        return archiver::la::Pack(options, command, log);
      });
}

ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(Tar, ::archiver::la::Family::kTar)

ORVELLA_ARCHIVER_EXPORT int TarGetArchiveType(const char* fileName) {
  return archiver::la::TarArchiveType(fileName);
}
