// Fuzzes the member walk of the libarchive engine (OpenArchive, FindFirst,
// FindNext, CloseArchive) and the tar type probe on any input.
#include <cstddef>
#include <cstdint>

#include "platform/archivers/common/Walk.h"
#include "platform/archivers/common/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  if (!input.Ok()) return 0;
  static archiver::WalkTable table;
  HARC h = archiver::la::OpenWalk(table, input.Family(), input.Path().c_str());
  if (h != 0) {
    static ARCHIVER_MEMBER_INFO info;
    for (int r = table.FindFirst(h, "*", &info); r == 0; r = table.FindNext(h, &info)) {
    }
    table.FindFirst(h, "*.mid", &info);
    table.Close(h);
  }
  if (input.Family() == archiver::la::Family::kTar) archiver::la::TarArchiveType(input.Path().c_str());
  return 0;
}
