// Feeds arbitrary bytes to the engine's file opening: the MIDI reader and the
// WAV decoder (which also decodes the whole stream, as playing would).
// Anything may be refused with a MediaError; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    media::MidiSong song = media::ParseMidiFile({data, size});
    for (const media::MidiEvent& e : song.events)
      if (e.status == 0xF0 && std::size_t{e.sysexOffset} + e.sysexLength > song.sysex.size())
        __builtin_trap();
  } catch (const media::MediaError&) {
  }
  try {
    auto wave = media::WaveSource::FromMemory(std::vector<std::uint8_t>(data, data + size), 44100);
    std::vector<float> buffer(2 * 4096);
    // Bounded: a header may claim any length, the bytes cannot.
    for (int i = 0; i < 1000 && wave->Read(buffer.data(), 4096) == 4096; ++i) {
    }
  } catch (const media::MediaError&) {
  }
  return 0;
}
