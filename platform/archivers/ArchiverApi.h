/* The calls of the archiver libraries (UNLHA32.DLL, UNZIP32.DLL, ZIP32J.DLL,
 * LMZIP32.DLL, CAB32.DLL, UNARJ32J.DLL, tar32.dll, UNRAR32.DLL).
 *
 * Each library exports, with C linkage, entries named after its prefix
 * ("Unlha", "Unarj", "Cab", "Unrar", "Tar", "UnZip"/"Zip"; LMZIP32.DLL spells
 * "Unzip..." with a lower-case z):
 *
 *   <prefix>(hwnd, commandLine, output, outputSize)      -> int result
 *   <prefix>OpenArchive(hwnd, archivePath, mode)         -> HARC (0: not this format)
 *   <prefix>CloseArchive(harc)                           -> int
 *   <prefix>FindFirst(harc, pattern, info)               -> int (0 found, -1 end)
 *   <prefix>FindNext(harc, info)                         -> int (0 found, -1 end)
 *   TarGetArchiveType(fileName)                          -> int type code
 *
 * Integers and handles are 32 bits; strings are zero-terminated bytes (UTF-8
 * on this host). There is one calling convention on this host, so none is
 * spelled out. When outputSize is 0 the output pointer is null.
 *
 * The command language, switches, result codes and the member record are
 * described below this line by the libraries that implement them.
 */
#ifndef ORVELLA_ARCHIVER_API_H
#define ORVELLA_ARCHIVER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ARC_HWND; /* the caller's window handle */
typedef uint32_t HARC;     /* an open archive; 0 means none */

/* The open mode that the probes pass. */
#define ARCHIVER_PROBE_MODE 0x800002u

/* One member of an archive, filled by FindFirst and FindNext. */
typedef struct ARCHIVER_MEMBER_INFO {
  uint64_t originalSize;   /* bytes when unpacked */
  uint64_t compressedSize; /* bytes in the archive, when known */
  uint32_t crc;            /* checksum as the format stores it, 0 when none */
  uint32_t attributes;     /* ARCHIVER_ATTR_* */
  int64_t mtime;           /* modification time, seconds since 1970 (UTC) */
  char method[16];         /* compression method, as "-lh5-", "deflate" */
  char fileName[4096];     /* member path, "/" separated, UTF-8 */
} ARCHIVER_MEMBER_INFO;

#define ARCHIVER_ATTR_DIRECTORY 0x10u
#define ARCHIVER_ATTR_SYMLINK 0x400u

typedef int (*ARCHIVER_COMMAND_PROC)(ARC_HWND hwnd, const char* commandLine, char* output, uint32_t outputSize);
typedef HARC (*ARCHIVER_OPEN_PROC)(ARC_HWND hwnd, const char* archivePath, uint32_t mode);
typedef int (*ARCHIVER_CLOSE_PROC)(HARC harc);
typedef int (*ARCHIVER_FIND_FIRST_PROC)(HARC harc, const char* pattern, ARCHIVER_MEMBER_INFO* info);
typedef int (*ARCHIVER_FIND_NEXT_PROC)(HARC harc, ARCHIVER_MEMBER_INFO* info);
typedef int (*ARCHIVER_GET_TYPE_PROC)(const char* fileName);

#ifdef __cplusplus
}
#endif

#endif /* ORVELLA_ARCHIVER_API_H */
