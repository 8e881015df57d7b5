// Fuzzes the ARJ header reader behind the probe and the member walk of
// UNARJ32J.DLL: any bytes must give handle 0 or a walk that ends.
#include <cstddef>
#include <cstdint>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/unlha32/fuzz/FuzzFile.h"

extern "C" HARC UnarjOpenArchive(ARC_HWND, const char*, uint32_t);
extern "C" int UnarjCloseArchive(HARC);
extern "C" int UnarjFindFirst(HARC, const char*, ARCHIVER_MEMBER_INFO*);
extern "C" int UnarjFindNext(HARC, ARCHIVER_MEMBER_INFO*);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  HARC h = UnarjOpenArchive(0, file.Path().c_str(), ARCHIVER_PROBE_MODE);
  static ARCHIVER_MEMBER_INFO info;
  for (int r = UnarjFindFirst(h, "*.mid", &info); r == 0; r = UnarjFindNext(h, &info)) {
  }
  UnarjCloseArchive(h);
  return 0;
}
