// Recomposer songs (.RCP, .R36, .G36, .G18) for the player and the converter.
// The kind of song is told by the magic bytes of the file, never by its name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/recomposer/RcpConvert.h"

namespace media {

// Converts a song; control files are looked for in `folder` (none when it is
// empty). Raises MediaError kDamaged for bytes that are no song, or a song of
// which nothing can be played.
// With `endlessLoopMarkers`, endless loops are marked for the player instead
// of unrolled (ConvertOptions).
rcp::Conversion ConvertRecomposerSong(std::span<const std::uint8_t> bytes, const std::string& folder,
                                      bool endlessLoopMarkers = false);

// The player's loader for sequencer pieces: a Recomposer song (with the
// control files beside it) or a standard MIDI file, whichever the bytes are;
// `watch` is shown each event as it joins the song.
MidiSong LoadSequencerFile(const std::string& path, const EventWatcher& watch = {});

}  // namespace media
