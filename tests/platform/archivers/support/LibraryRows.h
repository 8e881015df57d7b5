// The tables that the tests of the six libraries over libarchive fill with
// rows of their own: what an unpack gives, what a walk lists, which files a
// probe takes, the codes of damaged input and refused commands. Also the
// contents of the libarchive fixtures and the command lines that the
// program's drivers build.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {

// What the members of the libarchive fixtures hold
// (tests/fixtures/make-fixtures-libarchive.sh), in the tests' notation.
inline const std::string kSong("MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4\0\377\57\0", 26);
inline const std::string kReadme = "Hello from the readme.\r\n";
inline const std::string kB = "second tune\n";
inline const std::string kLong = Digest(std::string(3000, 'm'));

inline const Tree kPlainTree = {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"},
                                {"sub/b.mid", kB},   {"sub/deep", "<dir>"},   {"sub/deep/long.mid", kLong}};
inline const Tree kTarTree = {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"},
                              {"sub/b.mid", kB},   {"sub/deep", "<dir>"},   {"sub/deep/long.mid", kLong},
                              {"empty", "<dir>"}};

// The command line a driver builds for an unpack into `dest`.
using LineFor = std::function<std::string(const std::string& archive, const std::string& dest)>;

std::string ZipLine(const std::string& a, const std::string& d);
std::string ZipJunkLine(const std::string& a, const std::string& d);
std::string TarLine(const std::string& a, const std::string& d);
std::string TgzLine(const std::string& a, const std::string& d);
std::string Bz2Line(const std::string& a, const std::string& d);
std::string RarLine(const std::string& a, const std::string& d);
std::string RarJunkLine(const std::string& a, const std::string& d);

// Each fixture, unpacked into a fresh folder, gives exactly `expected`.
struct UnpackRow {
  const char* name;
  const Library& (*library)();
  LineFor line;
  const char* fixture;
  Tree expected;
};
void ExpectUnpacks(const std::vector<UnpackRow>& rows);

// The member keeps the archive's time, 2024-01-02 03:04:06 UTC.
struct TimestampRow {
  const Library& (*library)();
  LineFor line;
  const char* fixture;
  const char* member;
};
void ExpectTimestampsKept(const std::vector<TimestampRow>& rows);

// A path holding quotes, written as the drivers write it (each quote inside
// doubled), names exactly that one archive. `form` holds %A for the quoted
// archive and %D for the quoted folder.
struct QuotedPathRow {
  const char* name;
  const Library& (*library)();
  const char* form;
  const char* fixture;
};
void ExpectQuotedPathsNameOnlyThatArchive(const std::vector<QuotedPathRow>& rows);

// Unpacking the fixture gives `code` and says something.
struct CodeRow {
  const char* name;
  const Library& (*library)();
  LineFor line;
  const char* fixture;
  int code;
};
void ExpectCodes(const std::vector<CodeRow>& rows);

// Runs `line` with files limited to `limit` bytes, as writes fail on a full
// disk (SIGXFSZ ignored), and gives the limit back afterwards.
int RunWithFileSizeLimit(const Library& library, const std::string& line, std::string* output, rlim_t limit);

// Three members of 9 MiB each onto a 20 MiB file system: two fit, the third
// fails part way; the code says so and only the two whole files are left.
// Skipped where the system does not let the test mount.
struct FullFileSystemRow {
  const char* name;
  const Library& (*library)();
  LineFor line;
  const char* fixture;
};
void ExpectFullFileSystemKeepsOnlyWholeFiles(const std::vector<FullFileSystemRow>& rows);

// A damaged `member` leaves the good file of its name as it was.
struct DamagedMemberRow {
  const char* name;
  const Library& (*library)();
  LineFor line;
  const char* fixture;
  const char* member;
};
void ExpectDamagedMembersReplaceNothing(const std::vector<DamagedMemberRow>& rows);

// A walk with `pattern` (null: no pattern) lists exactly `members`.
struct WalkRow {
  const char* name;
  const Library& (*library)();
  const char* fixture;
  const char* pattern;
  std::vector<std::string> members;
};
void ExpectWalks(const std::vector<WalkRow>& rows);

// The probe gives a handle for the fixture exactly when `accepted`.
struct ProbeRow {
  const Library& (*library)();
  const char* fixture;
  bool accepted;
};
void ExpectProbes(const std::vector<ProbeRow>& rows);

// The command line gives `code` and says something.
struct CommandRow {
  const char* name;
  const Library& (*library)();
  std::string line;
  int code;
};
void ExpectCommandCodes(const std::vector<CommandRow>& rows);

}  // namespace archiver_test
