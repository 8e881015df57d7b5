// Fuzzes the probe and the member walk of UNLHA32.DLL: any bytes must give
// handle 0 or a walk that ends, never a crash.
#include <cstddef>
#include <cstdint>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/unlha32/fuzz/FuzzFile.h"

extern "C" HARC UnlhaOpenArchive(ARC_HWND, const char*, uint32_t);
extern "C" int UnlhaCloseArchive(HARC);
extern "C" int UnlhaFindFirst(HARC, const char*, ARCHIVER_MEMBER_INFO*);
extern "C" int UnlhaFindNext(HARC, ARCHIVER_MEMBER_INFO*);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  HARC h = UnlhaOpenArchive(0, file.Path().c_str(), ARCHIVER_PROBE_MODE);
  static ARCHIVER_MEMBER_INFO info;
  for (int r = UnlhaFindFirst(h, "*", &info); r == 0; r = UnlhaFindNext(h, &info)) {
  }
  UnlhaCloseArchive(h);
  return 0;
}
