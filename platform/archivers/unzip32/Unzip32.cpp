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

namespace {

archiver::WalkTable& Walks() {
  static archiver::WalkTable table;
  return table;
}

}  // namespace

ORVELLA_ARCHIVER_EXPORT int UnZip(ARC_HWND, const char* commandLine, char* output, uint32_t outputSize) {
  return archiver::RunCommand(commandLine, output, outputSize,
                              [](std::string_view line, archiver::OutputLog& log) {
                                return archiver::la::UnpackZipCommand(line, true, log);
                              });
}

ORVELLA_ARCHIVER_EXPORT HARC UnZipOpenArchive(ARC_HWND, const char* archivePath, uint32_t) {
  return archiver::la::OpenWalk(Walks(), archiver::la::Family::kZip, archivePath);
}

ORVELLA_ARCHIVER_EXPORT int UnZipCloseArchive(HARC harc) { return Walks().Close(harc); }

ORVELLA_ARCHIVER_EXPORT int UnZipFindFirst(HARC harc, const char* pattern, ARCHIVER_MEMBER_INFO* info) {
  return Walks().FindFirst(harc, pattern, info);
}

ORVELLA_ARCHIVER_EXPORT int UnZipFindNext(HARC harc, ARCHIVER_MEMBER_INFO* info) {
  return Walks().FindNext(harc, info);
}
