// Feeds arbitrary bytes to the Recomposer reader and converter and reads
// the written MIDI file back as the player does. Anything may be refused with
// a MediaError; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/media/MediaError.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/Recomposer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // No folder: control files would be looked for in the working folder.
    media::rcp::Conversion conversion = media::ConvertRecomposerSong(std::span(data, size), "");
    media::MidiSong song = media::rcp::ToMidiSong(conversion);
    for (const media::MidiEvent& e : song.events)
      if (e.status == 0xF0 && std::size_t{e.sysexOffset} + e.sysexLength > song.sysex.size())
        __builtin_trap();
  } catch (const media::MediaError&) {
  }
  return 0;
}
