// The archive engine of the libraries over libarchive (ZIP, CAB, RAR, TAR
// and its compressed forms, single compressed files): reading member lists,
// unpacking below a destination, and writing ZIP and TAR archives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/Extraction.h"
#include "platform/archivers/common/OutputLog.h"
#include "platform/archivers/common/Walk.h"

namespace archiver::la {

// The archive families; each library reads one.
enum class Family {
  kZip,
  kCab,
  kRar,
  kTar,  // tar, gzip/compress/bzip2 tar, and single .gz/.Z/.bz2 files
};

using archiver::Overwrite;

struct ExtractOptions {
  bool keepPaths = true;  // false: every file goes straight into the destination
  Overwrite overwrite = Overwrite::kAlways;
};

// Unpacks the archive of `command` (its destination, or the current folder
// when none is given; its members, or all) below the destination. Returns an
// ARCHIVER_* code and logs one line per member and per refusal.
int Extract(Family family, const ParsedCommand& command, const ExtractOptions& options, OutputLog& log);

// The ZIP unpack command that UNZIP32.DLL and LMZIP32.DLL both take: "-x",
// "-j" drops paths, "-o" overwrites (existing files are kept otherwise).
// `acceptsQuiet` also takes "--i" (accepted, no effect) without a log line.
int UnpackZipCommand(std::string_view line, bool acceptsQuiet, OutputLog& log);

// Reads the member list of `path` and registers it in `table`; 0 when the
// file is missing, not of the family, damaged, or has more members than the
// budget allows.
HARC OpenWalk(WalkTable& table, Family family, const char* path);

// The tar type of a file: 1 tar, 2 gzip tar, 3 compress tar, 4 single gzip
// file, 5 single compress file, 6 bzip2 tar, 7 single bzip2 file, 0 otherwise.
int TarArchiveType(const char* path);

enum class Compression { kNone, kGzip, kBzip2, kCompress };

struct PackOptions {
  Family family = Family::kZip;  // kZip or kTar
  Compression compression = Compression::kNone;
  int level = -1;             // compression level 0-9, -1 default
  bool recurse = false;       // folders named are packed with their contents
  bool junkPaths = false;     // members are stored by their last name only
  bool folderEntries = true;  // store entries for folders too
  bool includeHidden = true;  // pack names starting with "."
  bool keepExisting = true;   // members already in the archive stay (unless replaced)
  bool onlyNewer = false;     // a file replaces a member only when newer
};

// Adds the members of `command` (names relative to its destination word, the
// base folder; the current folder when none) to its archive, writing a new
// file beside it and renaming it over the old one. Returns an ARCHIVER_* code.
int Pack(const PackOptions& options, const ParsedCommand& command, OutputLog& log);

// Removes the members matching the names of `command` from its ZIP or TAR
// archive (rewritten the same way).
int Remove(const PackOptions& options, const ParsedCommand& command, OutputLog& log);

}  // namespace archiver::la
