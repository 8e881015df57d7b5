// Feeds arbitrary bytes to the Recomposer reader and converter, reads the
// written MIDI file back as the player does, and reads the bytes as a
// control file. Anything may be refused with
// a MediaError; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/media/MediaError.h"
#include "platform/media/recomposer/RcpControl.h"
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
  // The same bytes as a control file.
  const std::span<const std::uint8_t> bytes(data, size);
  switch (media::rcp::ClassifyControlFile(bytes)) {
    case media::rcp::ControlKind::kGsd: media::rcp::GsdMessages(bytes); break;
    case media::rcp::ControlKind::kCm6: media::rcp::Cm6Messages(bytes); break;
    case media::rcp::ControlKind::kNone: break;
  }
  return 0;
}
