// The piece a dropped archive's listing will put first, told from its member
// list before anything is unpacked, so that it can be unpacked and played
// ahead of the rest of the archive.
#pragma once

#include <string>
#include <vector>

#include "archives/ArchiveFile.h"
#include "platform/win/WinTypes.h"

namespace app {

// The masks of MIDI files, in listing order: standard MIDI files by their
// usual extension first, then by the others in use (karaoke files, RIFF
// MIDI files).
inline const std::vector<std::string> kMidiMasks = {"*.MID", "*.MIDI", "*.KAR", "*.RMI", "*.SMF"};

// One member of an archive as its walk gives it: its path below the
// destination ("/" separated, UTF-8) and what it is.
struct ArchiveMember {
  std::string path;
  bool folder = false;
  bool link = false;
};

// The members of `archive` as its library's walk gives them (its driver's
// OpenArchive, FindFirst, FindNext); none when it cannot be walked. Raises
// what the driver raises (a library without its walk entries).
std::vector<ArchiveMember> ArchiveMembers(TArchiveFile& archive, win::HWND handle);

// The member that a listing of the work folder holding exactly these members
// gives first among its MIDI files: the first mask of `midiMasks` that any
// file matches, and for it the first file in the folder search's order (in
// each folder the subfolders' files before its own, names in
// win::ListingNameLess order; names starting with "." are passed over, as
// the search passes over hidden entries). Empty when no member is such a file,
// and whenever the members do not tell it for certain: a link, the same path
// twice, a path both a file and a folder, and a path the unpack might write
// elsewhere or refuse (empty, absolute, with "." or ".." steps, a backslash,
// a control character, or "*", "?" or '"', which a member name given to the
// unpack would read as a pattern or a quote).
std::string FirstListedMidiMember(const std::vector<ArchiveMember>& members,
                                  const std::vector<std::string>& midiMasks);

}  // namespace app
