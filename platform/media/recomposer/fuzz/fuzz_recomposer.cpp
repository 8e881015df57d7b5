// Feeds arbitrary bytes to the Recomposer reader and converter, makes the
// player's song of the conversion and checks that it is the song the MIDI
// file written from it reads as, and reads the bytes as a control file.
// Anything may be refused with a MediaError; nothing may crash, hang or grow
// without bound.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/media/MediaError.h"
#include "platform/media/recomposer/RcpControl.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/Recomposer.h"

namespace {

bool SameEvent(const media::MidiEvent& a, const media::MidiEvent& b) {
  return a.micros == b.micros && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 &&
         a.port == b.port && a.sysexOffset == b.sysexOffset && a.sysexLength == b.sysexLength;
}

bool SameSong(const media::MidiSong& a, const media::MidiSong& b) {
  if (a.tracks != b.tracks || a.lengthMicros != b.lengthMicros || a.ports != b.ports ||
      a.highestPort != b.highestPort || a.sysex != b.sysex || a.events.size() != b.events.size() ||
      a.texts.size() != b.texts.size())
    return false;
  for (std::size_t i = 0; i < a.events.size(); ++i)
    if (!SameEvent(a.events[i], b.events[i])) return false;
  for (std::size_t i = 0; i < a.texts.size(); ++i)
    if (a.texts[i].micros != b.texts[i].micros || a.texts[i].track != b.texts[i].track ||
        a.texts[i].type != b.texts[i].type || a.texts[i].bytes != b.texts[i].bytes)
      return false;
  return true;
}

// The song made of the conversion, or nothing when it is refused.
template <typename Make>
std::optional<media::MidiSong> SongOrRefusal(Make make) {
  try {
    return make();
  } catch (const media::MediaError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<media::rcp::Conversion> conversion;
  try {
    // No folder: control files would be looked for in the working folder.
    conversion = media::ConvertRecomposerSong(std::span(data, size), "");
  } catch (const media::MediaError&) {
  }
  if (conversion) {
    std::optional<media::MidiSong> song = SongOrRefusal([&] { return media::rcp::ToMidiSong(*conversion); });
    std::optional<media::MidiSong> read =
        SongOrRefusal([&] { return media::ParseMidiFile(media::rcp::WriteSmf(*conversion)); });
    if (song.has_value() != read.has_value() || (song && !SameSong(*song, *read))) __builtin_trap();
    if (song)
      for (const media::MidiEvent& e : song->events)
        if (e.status == 0xF0 && std::size_t{e.sysexOffset} + e.sysexLength > song->sysex.size())
          __builtin_trap();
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
