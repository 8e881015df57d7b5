// UNZIP32.DLL: unpacks ZIP archives and walks their members.
//
//   UnZip: "-x [switches] archive [folder/] [members...]"
//     -j   drop the member's folders (every file straight into the folder)
//     -o   replace existing files (without it existing files are kept)
//     --i  accepted and ignored
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/Export.h"
#include "platform/archivers/common/libarchive/Libarchive.h"

ORVELLA_ARCHIVER_EXPORT int UnZip(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(commandLine, output, outputSize,
                              [](std::string_view line, archiver::OutputLog& log) {
                                return archiver::la::UnpackZipCommand(line, true, log);
                              });
}

ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(UnZip, ::archiver::la::Family::kZip)
