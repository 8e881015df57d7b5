// The tables of the dropped-archive tests: a dropped archive is unpacked as
// the program unpacks it, through the archive layer (TArchiveFile picks the
// driver by the file's name, or by probing an ".exe", and unpacks with
// option x = 1 and an 8192-byte output buffer into the work folder), with
// the real libraries beside the test. Each library's tests give the rows of
// its own formats.
#pragma once

#include <string>
#include <vector>

#include "archives/ARCHIVES.h"
#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {

// The libarchive fixtures' tree as a dropped ZIP gives it (whole contents),
// and the same with the empty folder that the tar fixtures add.
inline const std::string kLongContent(3000, 'm');
Tree DroppedTree();
Tree WithEmpty(Tree tree);

// The fixture, dropped as a file named `dropped`, is taken for `type` and
// unpacks into exactly `expected` (a ".lnk" member given as its digest).
struct DropRow {
  const char* fixture;
  const char* dropped;  // the name the user's file has
  TArchiverType type;
  Tree expected;
};
void ExpectDropsUnpack(const std::vector<DropRow>& rows);

// The same for LZH and ARJ, whose fixtures come with a manifest; the
// command line is the LHA form's.
struct ManifestDropRow {
  const char* fixture;
  const char* dropped;
  TArchiverType type;
  const char* manifest;
};
void ExpectManifestDropsUnpack(const std::vector<ManifestDropRow>& rows);

// The component writes the names "曲/ソング.mid", "song.mid" and "test.txt"
// to a response file and the library reads them back from the "@" word of
// the command line; paths dropped (x = 0).
struct NamedDropRow {
  const char* fixture;
  const char* dropped;
  Tree expected;
};
void ExpectNamedMembersThroughAResponseFile(const std::vector<NamedDropRow>& rows);

// The probe of the archive layer names the fixture's type.
struct DroppedProbeRow {
  const char* fixture;
  TArchiverType type;
};
void ExpectDroppedProbes(const std::vector<DroppedProbeRow>& rows);

// A hostile fixture is refused and leaves the victim folder beside the work
// folder as it was.
void ExpectHostileDropsStayInTheWorkFolder(const std::vector<const char*>& fixtures);

}  // namespace archiver_test
