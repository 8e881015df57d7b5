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

typedef int (*ARCHIVER_COMMAND_PROC)(ARC_HWND hwnd, const char* commandLine, char* output,
                                     uint32_t outputSize);
typedef HARC (*ARCHIVER_OPEN_PROC)(ARC_HWND hwnd, const char* archivePath, uint32_t mode);
typedef int (*ARCHIVER_CLOSE_PROC)(HARC harc);
typedef int (*ARCHIVER_FIND_FIRST_PROC)(HARC harc, const char* pattern, ARCHIVER_MEMBER_INFO* info);
typedef int (*ARCHIVER_FIND_NEXT_PROC)(HARC harc, ARCHIVER_MEMBER_INFO* info);
typedef int (*ARCHIVER_GET_TYPE_PROC)(const char* fileName);
/* ArchiverInterrupt (the same name in every library): 1 stops every command
 * before its next member, with ARCHIVER_ERROR_INTERRUPTED, until 0 is given;
 * safe to call from a signal handler. */
typedef void (*ARCHIVER_INTERRUPT_PROC)(int on);

/* ---------------------------------------------------------------------------
 * Result codes of the command entries (and of CloseArchive, FindFirst and
 * FindNext where they apply). 0 is success; every error is one of these.
 * "Fatal" codes stop the command; the per-member ones are reported after the
 * other members were handled. When several occur, the first fatal code is
 * returned, else the first per-member code.
 * ------------------------------------------------------------------------ */
#define ARCHIVER_OK 0
#define ARCHIVER_FIND_END (-1) /* FindFirst/FindNext: no (more) member */
#define ARCHIVER_ERROR_COMMAND                        \
  0x8001 /* fatal: the command line is not understood \
            (unknown command word, no archive name) */
#define ARCHIVER_ERROR_NOT_FOUND                     \
  0x8002 /* fatal: the archive or a response file is \
            missing or cannot be read */
#define ARCHIVER_ERROR_DAMAGED                          \
  0x8003 /* fatal: damaged or truncated archive, or not \
            of this library's format */
#define ARCHIVER_ERROR_UNSAFE                         \
  0x8004 /* per member: refused because it would land \
            outside the destination (absolute name,   \
            ".." step, drive letter, "\" traversal,   \
            link out of the destination, existing     \
            link on the way) */
#define ARCHIVER_ERROR_WRITE                            \
  0x8005 /* fatal: the destination cannot be created or \
            written (full disk, no permission) */
#define ARCHIVER_ERROR_BUDGET                        \
  0x8006 /* fatal: the per-command budget was passed \
            (see ARCHIVER_BUDGET_*) */
#define ARCHIVER_ERROR_NOT_SUPPORTED               \
  0x8007 /* fatal: the library cannot perform this \
            command (packing a read-only format,   \
            self-extractors) */
#define ARCHIVER_ERROR_HANDLE                         \
  0x8008 /* an unknown archive handle (0 included) or \
            a null record pointer */
#define ARCHIVER_ERROR_NO_MATCH                                                        \
  0x8009                                /* per command: members were named and none of \
                                           them is in the archive */
#define ARCHIVER_ERROR_ENCRYPTED 0x800A /* per member: encrypted, not extracted */
#define ARCHIVER_ERROR_INTERRUPTED                                                \
  0x800B /* per command: ArchiverInterrupt(1) was called (the program is ending); \
            the command stopped before its next member */

/* The budget of one command against decompression bombs, in bytes written
 * and time. A command stops with ARCHIVER_ERROR_BUDGET and a log line when
 * it would write more bytes, has run longer, or would create a path with
 * more folder steps than this. The member count is bounded only far above
 * any collection (a bomb of empty members, which writes nothing, is
 * stopped by it or by the time; the walk keeps every member in memory);
 * OpenArchive gives handle 0 for an archive with more members. The
 * libraries over libarchive also stop (unpack: ARCHIVER_ERROR_BUDGET; walk:
 * handle 0) once they decompressed more than twice the byte budget, skipped
 * members included.
 * The switches --max-bytes=N, --max-members=N and --max-seconds=N (any
 * library, any command) lower these limits for one command; they never
 * raise them. */
#define ARCHIVER_BUDGET_BYTES (4ull << 30)
#define ARCHIVER_BUDGET_MEMBERS (1u << 20)
#define ARCHIVER_BUDGET_SECONDS 300u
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
 *   --max-bytes=N, --max-members=N, --max-seconds=N   lower the budget (above)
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
 * the destination. Headers that liblhasa stops at although they are whole
 * (a folder entry named in the file-name field, an empty name) are read
 * all the same and the members after them unpacked; a member with an
 * empty name is refused. ARJ: plain files and folders; encrypted members
 * give ARCHIVER_ERROR_ENCRYPTED, multi-volume pieces and anything else are
 * not unpacked; a member with a step that starts with ".." or is only dots
 * and blanks ("...", "..x", ". ..") is refused. Debian's arj program must
 * be installed (else ARCHIVER_ERROR_NOT_SUPPORTED); it is stopped when it
 * runs longer than 10 s plus 0.1 s per 256 KiB it unpacks (at most five
 * minutes: the command gives ARCHIVER_ERROR_DAMAGED for what it did not
 * unpack), and it never outlives the calling thread.
 * Both libraries end an unpack with the "N file(s) extracted" log line.
 *
 * OpenArchive accepts an archive at the start of the file or, for a
 * self-extractor (a file starting with "MZ"), within its first MiB. The
 * member record: fileName as above (folders without a trailing "/",
 * attributes ARCHIVER_ATTR_DIRECTORY; an LZH link ARCHIVER_ATTR_SYMLINK),
 * method "-lh5-" (LZH) or "-m1" (ARJ), crc the stored CRC-16 (LZH) or
 * CRC-32 (ARJ). The walk's pattern works as for member names above.
 * ------------------------------------------------------------------------ */

/* ---------------------------------------------------------------------------
 * The command language shared by every library (the common core parses it).
 *
 * A command line is a row of words separated by blanks; runs of blanks,
 * leading and trailing blanks count as one separator, so the drivers'
 * double blanks (an empty user option) and trailing blank (an empty user
 * file list) change nothing. A double quote opens and closes a quoted
 * stretch inside a word: "/m/a b.zip" is one word without its quotes, and
 * so is "-w/tmp/" (a named switch inside quotes). Inside a quoted stretch
 * two quotes in a row stand for one quote that is part of the word:
 * "/m/x"" ""/f/.lzh" is the one name /m/x" "/f/.lzh. Every other byte
 * (blanks, tabs, "*", "@", line breaks, bytes that are not UTF-8) is taken
 * as it stands, so the drivers quote every name and double its quotes, and
 * any name a Linux file may have arrives as exactly its bytes. Outside
 * quotes a quote only opens a stretch, so a line without quotes is split at
 * its blanks alone, and "" there is an empty quoted stretch.
 *   - The first word is the command word when it is one of the library's
 *     commands (unquoted, matched exactly); ZIP32J.DLL's "Zip" also takes a
 *     line with no command word (packing).
 *   - A word that starts with "-" (quoted or not) is a switch. Unknown
 *     switches are accepted, ignored and named in the log ("ignored switch
 *     -q"), so verbatim user options never make a command fail.
 *   - tar32.dll's "-f" and "-o" take the next word as their value: the
 *     archive and the folder.
 *   - Every other word is a file word: the first is the archive (unless
 *     "-f" named it), the next is the destination (or base) folder when it
 *     ends in "/" (unless "-o" named it), and the rest are member names. A
 *     file word "@PATH" is replaced by the names in the response file PATH:
 *     one name a line, in double quotes or not (quoted as in a command
 *     line: quotes inside doubled, and a quoted name may hold line breaks),
 *     lines ended by CR LF or LF, blanks outside quotes around a name and
 *     blank lines skipped; an unreadable response file gives
 *     ARCHIVER_ERROR_NOT_FOUND.
 *   - Member names select members: "*" and "?" are wildcards, ASCII letters
 *     match regardless of case, "\" counts as "/"; a name without "/"
 *     matches a member's last step, one with "/" its whole path. Without
 *     member names every member is selected.
 *   - With no destination word, the current folder is the destination.
 *
 * Unpacking, in every library: the destination and its missing parents are
 * created; members land only below it. A member is refused (log line
 * "refused NAME: REASON", ARCHIVER_ERROR_UNSAFE, the other members still
 * unpacked) when its name is absolute ("/x", "\x"), starts with a drive
 * ("C:"), has a ".." step ("/" or "\" separated), when it is a link whose
 * target is absolute or climbs out of the destination, a hard link to
 * anything but a file unpacked before, a device, fifo or socket, or when an
 * existing link stands on its way or at its place (a link member may
 * replace an existing link), or a folder at a file's place. "\" in names is a separator. Folders are
 * created as needed, modification times kept (folders' too), permissions
 * of files reduced to rwx bits with the owner's read and write added
 * (folders are made rwxr-xr-x). Names are
 * written as UTF-8: names that the archive marks as UTF-8 or Unicode stay
 * so; other names are read as CP932 unless their bytes are valid UTF-8.
 * A member whose whole path below the destination would pass the
 * system's limit (PATH_MAX, or a step longer than NAME_MAX) is refused the
 * same way. Each file is written under a temporary name in its folder and
 * renamed to its own name only when it is whole, so a partly written file
 * (damaged data, full disk, budget) never replaces the file of its name and
 * is removed. A write that fails in any way (a short write, a failed close,
 * a full disk) is ARCHIVER_ERROR_WRITE. A member whose data fails its
 * check or ends early, and an archive that ends before its members do (a
 * tar without its end blocks, a RAR 5 without its end header, a gzip
 * stream cut short or with a wrong CRC or length), give
 * ARCHIVER_ERROR_DAMAGED; the members that were whole stay.
 * The log gets "extracted NAME" per file and "N file(s) extracted" at the
 * end; the output buffer receives as much of it as fits (at most the size,
 * cut at a character boundary, always zero-terminated when the size is not
 * 0; nothing when the pointer is null or the size 0). A log that does not
 * fit is given without its progress lines ("extracted", "kept existing",
 * "ok"), in their place one "(N progress lines left out)", so the lines
 * about problems and the count reach the caller.
 *
 * The walk (OpenArchive, FindFirst, FindNext, CloseArchive): OpenArchive
 * reads the member list once (window handle and mode are not used) and
 * returns a handle that is never 0 and never reused in the process, or 0
 * when the file is missing, not of the library's format, unreadable before
 * its first member, or holds more than ARCHIVER_BUDGET_MEMBERS members (a
 * damaged archive gives the members read before the damage). FindFirst
 * starts over with the pattern (null or "" or "*" or "*.*": every member;
 * otherwise as member names above) and returns 0 with the record filled,
 * or ARCHIVER_FIND_END; FindNext continues with the same pattern. An
 * unknown handle or a null record gives ARCHIVER_ERROR_HANDLE. CloseArchive
 * returns ARCHIVER_OK, or ARCHIVER_ERROR_HANDLE for a handle not open (0
 * included). Each library keeps its own handles.
 *
 * The member record, as these libraries fill it: fileName the member's
 * path in UTF-8 with "/" separators and no trailing "/" (cut at a character
 * boundary to fit); attributes ARCHIVER_ATTR_DIRECTORY for a folder,
 * ARCHIVER_ATTR_SYMLINK for a symbolic link, 0 for a file; originalSize
 * from the header (0 when the header does not give it, as for a single
 * compressed file); compressedSize and crc 0 (not reported); mtime from the
 * header (0 when none); method "deflate" or "store" for ZIP members,
 * "cab", "rar" or "tar" for the others, the compression ("gzip", "bzip2",
 * "compress (.Z)") for members of a compressed tar or single file, "" for
 * folders.
 * ------------------------------------------------------------------------ */

/* ---------------------------------------------------------------------------
 * UNZIP32.DLL "UnZip" and LMZIP32.DLL "Unzip": unpack ZIP archives
 * (self-extracting ones too: the archive is found through its central
 * directory, and a ZIP without one is ARCHIVER_ERROR_DAMAGED; one that
 * holds only its end record is an archive without members).
 *     -x  "/m/song.zip" "/p/TEST/"          the program's call
 *   Command: -x (any other: ARCHIVER_ERROR_COMMAND).
 *   -j   drop the members' folders (every file straight into the destination)
 *   -o   replace existing files; without it an existing file is kept (log
 *        "kept existing NAME", not an error)
 *   --i  accepted and ignored (UNZIP32.DLL)
 * Encrypted members are skipped (ARCHIVER_ERROR_ENCRYPTED).
 * Walk entries: "UnZipOpenArchive", ... in UNZIP32.DLL and ZIP32J.DLL,
 * "UnzipOpenArchive", ... in LMZIP32.DLL.
 *
 * ZIP32J.DLL "Zip": write ZIP archives.
 *     [switches] "/m/a.zip" "/base/" "file" ...     add or replace (no command word)
 *     -d [switches] "/m/a.zip" "member" ...         remove members
 *     -A path                                       ARCHIVER_ERROR_NOT_SUPPORTED
 *   Files are named relative to the base folder (the current folder when
 *   none); wildcards are expanded; a name with a ".." step is refused.
 *   Members already in the archive stay unless a file of the same name
 *   replaces them. The archive is written to a temporary file beside it
 *   and renamed over the old one when everything succeeded.
 *   -r   folders named are packed with their contents (else: the folder entry only)
 *   -j   store last names only            -D  store no folder entries
 *   -u   a file replaces a member only when it is newer
 *   -S   pack hidden names (starting with "."); without it they are left out
 *   -0 .. -9  compression level (-0 stores)
 *   -v -q -o -k -FF -J  accepted and ignored
 *   Removing: members matching the names given are left out of the
 *   rewritten archive (a folder's name removes its folder entry only; the
 *   folder's name, "/" and "*" remove what is in it); none matching gives
 *   ARCHIVER_ERROR_NO_MATCH.
 *   No file found to pack gives ARCHIVER_ERROR_NO_MATCH and no archive.
 *
 * LMZIP32.DLL "Zip": write ZIP archives.
 *     -ru [switches] "/m/a.zip" "file" ...          pack files and folders
 *   -ru recurses into folders and replaces members only by newer files; -r
 *   recurses, -u only replaces by newer files. -j stores last names only;
 *   -o is accepted and ignored. Otherwise as ZIP32J.DLL.
 * ------------------------------------------------------------------------ */

/* ---------------------------------------------------------------------------
 * CAB32.DLL "Cab": unpack cabinet files (stored, MSZIP, LZX, as libarchive
 * reads them); names are marked UTF-8 by their attribute, else
 * CP932; "\" separates.
 *     -x  "/full/a.cab" "/p/TEST/"          the program's call
 *   -x   unpack                 -j  drop the members' folders
 *   -o   replace existing files (without it existing files are kept)
 *   -i -r  accepted and ignored
 *   -a (pack), -f (self-extractor): ARCHIVER_ERROR_NOT_SUPPORTED.
 *
 * UNRAR32.DLL "Unrar": unpack RAR archives (RAR 4 and 5, self-extracting
 * ones, as libarchive reads them; encrypted members give
 * ARCHIVER_ERROR_ENCRYPTED).
 *     -x -u  "/m/a.rar" "/p/TEST/"           the program's call
 *   -x   unpack with folders    -e  unpack without folders
 *   -u   unpack a member only when no file of its name exists or the file
 *        is older than the member; without -u existing files are replaced
 *   -y -s  accepted and ignored
 *   -a (pack), -d (remove), -f (self-extractor): ARCHIVER_ERROR_NOT_SUPPORTED.
 *
 * tar32.dll "Tar": tar archives, plain or compressed with gzip, compress or
 * bzip2, and single compressed files (.gz, .Z, .bz2 holding anything but a
 * tar), which unpack to the file inside, named after the archive without
 * its ".gz", ".Z" or ".bz2" (".tgz", ".taz", ".tbz", ".tbz2" become ".tar";
 * no known suffix: the name + ".out").
 *     x --use-directory=1 -z  -f "/m/a.tgz" -o "/p/TEST/"     the program's call
 *     c --use-directory=1 -z  -f "/m/a.tgz" -o "/base/" "file" ...   pack
 *   x    unpack; existing files are replaced
 *   c    pack into a new archive (replacing the file); files and folders
 *        (with their contents) relative to the base folder
 *   --use-directory=0   drop the members' folders (1, the default: keep)
 *   -z / -zN   pack: gzip, level N;  -B / -BN  bzip2;  -Z  compress;
 *              without any: plain tar (POSIX ustar, pax when needed).
 *              Unpack: accepted; the compression is recognised by itself.
 *   -AH -I -g --display-dialog=N --check-all-path=N  accepted and ignored
 *   Other command words (a u d s and their "-" forms):
 *   ARCHIVER_ERROR_NOT_SUPPORTED (self-extractors are made by the driver).
 * A compress (.Z) stream has no checksum and no end mark: when one is cut
 * short, what was before the cut unpacks as if it were the whole file and
 * no error can be given.
 * "TarGetArchiveType"(fileName): 1 tar, 2 gzip tar, 3 compress tar, 4 single
 * gzip file, 5 single compress file, 6 bzip2 tar, 7 single bzip2 file; 0 for
 * anything else (other formats, other compressions, missing files, a null
 * name, a damaged file whose first member cannot be read).
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* ORVELLA_ARCHIVER_API_H */
