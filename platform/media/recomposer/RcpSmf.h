// What a converted song becomes: the bytes of a format 1 standard MIDI file,
// and the player's timed event list, made straight from the converted
// tracks as the MIDI file reader would make it of those bytes, so that
// ticks become microseconds through the same tempo map as for any MIDI file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/recomposer/RcpConvert.h"

namespace media::rcp {

// MThd (format 1, the tracks, division = time base), then one MTrk per
// track: events in tick order (ties keep the order they were made in), delta
// times as variable-length numbers, running status for channel messages.
std::vector<std::uint8_t> WriteSmf(const Conversion& conversion);

// The same song as ParseMidiFile(WriteSmf(conversion)), without the bytes.
MidiSong ToMidiSong(const Conversion& conversion, const EventWatcher& watch = {});

}  // namespace media::rcp
