// Fuzzes the member walk of the libarchive engine (OpenArchive, FindFirst,
// FindNext, CloseArchive) and the tar type probe on any input.
#include <cstddef>
#include <cstdint>

#include "platform/archivers/common/Walk.h"
#include "platform/archivers/common/fuzz/FuzzInput.h"

// libarchive answers some damaged headers by asking malloc for absurd sizes
// (a RAR 5 header once asked for 2^64 - 4 bytes); malloc returns null and
// libarchive reports the archive as damaged. Let the sanitizer's allocator
// return null too, as the program's does, instead of stopping the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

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
