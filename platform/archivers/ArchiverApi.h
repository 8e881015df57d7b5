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


/* ---------------------------------------------------------------------------
 * Result codes of the command entries (and of CloseArchive, FindFirst and
 * FindNext where they apply). 0 is success; every error is one of these.
 * "Fatal" codes stop the command; the per-member ones are reported after the
 * other members were handled. When several occur, the first fatal code is
 * returned, else the first per-member code.
 * ------------------------------------------------------------------------ */
#define ARCHIVER_OK 0
#define ARCHIVER_FIND_END (-1)              /* FindFirst/FindNext: no (more) member */
#define ARCHIVER_ERROR_COMMAND 0x8001       /* fatal: the command line is not understood
                                               (unknown command word, no archive name) */
#define ARCHIVER_ERROR_NOT_FOUND 0x8002     /* fatal: the archive or a response file is
                                               missing or cannot be read */
#define ARCHIVER_ERROR_DAMAGED 0x8003       /* fatal: damaged or truncated archive, or not
                                               of this library's format */
#define ARCHIVER_ERROR_UNSAFE 0x8004        /* per member: refused because it would land
                                               outside the destination (absolute name,
                                               ".." step, drive letter, "\" traversal,
                                               link out of the destination, existing
                                               link on the way) */
#define ARCHIVER_ERROR_WRITE 0x8005         /* fatal: the destination cannot be created or
                                               written (full disk, no permission) */
#define ARCHIVER_ERROR_BUDGET 0x8006        /* fatal: the per-command budget was passed
                                               (see ARCHIVER_BUDGET_*) */
#define ARCHIVER_ERROR_NOT_SUPPORTED 0x8007 /* fatal: the library cannot perform this
                                               command (packing a read-only format,
                                               self-extractors) */
#define ARCHIVER_ERROR_HANDLE 0x8008        /* an unknown archive handle (0 included) or
                                               a null record pointer */
#define ARCHIVER_ERROR_NO_MATCH 0x8009      /* per command: members were named and none of
                                               them is in the archive */
#define ARCHIVER_ERROR_ENCRYPTED 0x800A     /* per member: encrypted, not extracted */

/* The budget of one command against decompression bombs. A command stops
 * with ARCHIVER_ERROR_BUDGET and a log line when it would write more bytes,
 * handle more members, or create a path with more folder steps than this.
 * OpenArchive gives handle 0 for an archive with more members. The switches
 * --max-bytes=N and --max-members=N (any library, any command) lower these
 * limits for one command; they never raise them. */
#define ARCHIVER_BUDGET_BYTES (4ull << 30)
#define ARCHIVER_BUDGET_MEMBERS 65536u
#define ARCHIVER_BUDGET_DEPTH 64u

/* ---------------------------------------------------------------------------
 * UNLHA32.DLL ("Unlha") and UNARJ32J.DLL ("Unarj"): the LHA command form.
 * Both libraries take the same command lines (the ARJ driver sends the LHA
 * form to "Unarj"), for instance the unpack call
 *     x -+ -x1  "/m/song.lzh" "/p/TEST/" 
 * The first word is the command; then switches, the archive, the
 * destination folder (a word ending in "/") and member names or "@file"
 * response files (one name a line, quoted or not, CR LF or LF).
 *
 * Commands:
 *   x      unpack below the destination, paths kept (unless -x0)
 *   e      unpack below the destination, paths dropped (unless -x1)
 *   t      test: decompress and check every member, write nothing
 *   l, v   list the members into the log (size, method, name)
 *   a u m f d s c   packing, deleting, self-extractors: ARCHIVER_ERROR_NOT_SUPPORTED
 *   any other word: ARCHIVER_ERROR_COMMAND
 * Member names given: only matching members ("*", "?"; a name without "/"
 * matches the last step) are handled; none matching gives
 * ARCHIVER_ERROR_NO_MATCH.
 *
 * Switches:
 *   -x1 / -x0          keep / drop the members' folders
 *   -n1 / -n0          keep existing files / overwrite them (the default)
 *   -jx<pattern>       leave members matching the pattern out (repeatable)
 *   --max-bytes=N, --max-members=N   lower the budget (above)
 *   -+, -w<folder> and every other -<letters><number> switch (the LHA
 *   driver's a, c, e, f, ..., gw) are accepted and change nothing; there
 *   are no temporary files to place and no settings to ignore.
 *
 * Unpacking writes only below the destination (created when missing);
 * every refused member gets a log line ("refused NAME: REASON"), the others
 * are still unpacked. Folders are created as needed; times are kept.
 * Member names: LZH headers carry no mark of their encoding, so names are
 * read as CP932 unless the header's OS byte says Unix ('U') and the bytes
 * are valid UTF-8; ARJ likewise with its host OS field (2, Unix). On disk
 * they are UTF-8. A Shift-JIS second byte 0x5C or 0x7C is never taken for
 * a path separator or an LZH link mark ("|").
 * LZH: every method and header level that liblhasa reads; a member with a
 * damaged checksum is not left on disk (ARCHIVER_ERROR_DAMAGED, the other
 * members still unpacked); Unix links are made only when they stay inside
 * the destination. ARJ: plain files and folders; encrypted members give
 * ARCHIVER_ERROR_ENCRYPTED, multi-volume pieces and anything else are not
 * unpacked; Debian's arj program must be installed (else
 * ARCHIVER_ERROR_NOT_SUPPORTED).
 *
 * OpenArchive accepts an archive at the start of the file or, for a
 * self-extractor (a file starting with "MZ"), within its first MiB. The
 * member record: fileName as above (folders without a trailing "/",
 * attributes ARCHIVER_ATTR_DIRECTORY; an LZH link ARCHIVER_ATTR_SYMLINK),
 * method "-lh5-" (LZH) or "-m1" (ARJ), crc the stored CRC-16 (LZH) or
 * CRC-32 (ARJ). The walk's pattern works as for member names above.
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* ORVELLA_ARCHIVER_API_H */
