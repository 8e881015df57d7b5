// Feeds arbitrary bytes to the engine's file opening: the MIDI reader and the
// WAV decoder (which also decodes the whole stream, as playing would).
// Anything may be refused with a MediaError; nothing may crash or hang. A
// song that is read must be in time order within its length, its SysEx
// bodies inside the pool, each key's notes alternating on and off on its
// port and channel, and its texts within their budget, read into valid UTF-8
// with the lyrics in order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/SongTexts.h"
#include "platform/media/WaveFile.h"
#include "platform/win/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    media::MidiSong song = media::ParseMidiFile({data, size});
    std::array<bool, 32 * 128> sounding{};  // by port, channel and key
    std::int64_t last = 0;
    for (const media::MidiEvent& e : song.events) {
      if (e.micros < last || e.micros > song.lengthMicros) __builtin_trap();
      last = e.micros;
      if (e.status == 0xF0 && std::size_t{e.sysexOffset} + e.sysexLength > song.sysex.size())
        __builtin_trap();
      std::uint8_t type = e.status & 0xF0;
      if (type == 0x80 || type == 0x90) {
        if (e.data1 > 0x7F || (type == 0x90 && e.data2 == 0)) __builtin_trap();
        bool& on = sounding[static_cast<std::size_t>(media::ChannelOf(e)) * 128 + e.data1];
        if (on != (type == 0x80)) __builtin_trap();
        on = type == 0x90;
      }
    }
    std::size_t textBytes = 0;
    for (const media::SongText& t : song.texts) textBytes += t.bytes.size();
    if (song.texts.size() > media::kMaxSongTexts || textBytes > media::kMaxSongTextBytes) __builtin_trap();
    media::PieceInfo info;
    media::ReadSongTexts(song, info);
    if (!win::IsUtf8(info.title)) __builtin_trap();
    for (const media::PieceText& t : info.texts)
      if (!win::IsUtf8(t.text)) __builtin_trap();
    for (std::size_t i = 0; i < info.lyrics.size(); ++i) {
      if (!win::IsUtf8(info.lyrics[i].text)) __builtin_trap();
      if (i > 0 && info.lyrics[i].micros < info.lyrics[i - 1].micros) __builtin_trap();
    }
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
