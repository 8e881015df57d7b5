/*
 * Gathers what lies beside a song and works it into the song before it plays. FindSongSetup names
 * the files, ReadSysExFile cuts one into message bodies, and AddSetupSysEx puts these before the
 * song's events. ResolveReset scans those events, so called after AddSetupSysEx it also sees a
 * reset from the set-up file.
 */
#include "platform/media/SongSetup.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/media/MidiState.h"

namespace media {
namespace {

namespace fs = std::filesystem;

bool IsFontExtension(const std::string& ext) {
  return strcasecmp(ext.c_str(), ".sf2") == 0 || strcasecmp(ext.c_str(), ".sf3") == 0 ||
         strcasecmp(ext.c_str(), ".dls") == 0;
}

// The second byte may be anything, all others must match. The length is tested first, so a shorter
// body is not read past its end.
bool IsMt32Reset(const std::uint8_t* b, std::size_t n) {
  static const std::uint8_t reset[] = {0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x00, 0x01};
  return n == sizeof reset && std::equal(b, b + 1, reset) && std::equal(b + 2, b + n, reset + 2);
}

}  // namespace

SongSetup FindSongSetup(const std::string& songPath) {
  SongSetup setup;
  std::error_code ec;
  const fs::path song(songPath);
  const fs::path folder = song.parent_path().empty() ? fs::path(".") : song.parent_path();
  const std::string base = song.stem().string();
  std::vector<std::string> fonts;
  std::string named;
  // With the error_code forms an unreadable folder ends the loop instead of throwing. The folder's
  // order is unspecified: of two fonts with the song's name the first met wins.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path& p = it->path();
    const std::string ext = p.extension().string();
    const bool sameName = strcasecmp(p.stem().string().c_str(), base.c_str()) == 0;
    if (IsFontExtension(ext)) {
      fonts.push_back(p.string());
      if (sameName && named.empty()) named = p.string();
    } else if (sameName && strcasecmp(ext.c_str(), ".syx") == 0 && setup.sysexFile.empty()) {
      setup.sysexFile = p.string();
    }
  }
  setup.soundFont = !named.empty() ? named : fonts.size() == 1 ? fonts.front() : std::string();
  return setup;
}

std::vector<std::vector<std::uint8_t>> ReadSysExFile(const std::string& path) {
  std::vector<std::vector<std::uint8_t>> messages;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxSetupFileBytes) return messages;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0xF0) continue;
    std::size_t j = i + 1;
    while (j < bytes.size() && bytes[j] < 0x80) ++j;
    // Only F7 closes a message: F0 41 10 F7 gives the body 41 10, while F0 F7 is empty and left
    // out.
    if (j < bytes.size() && bytes[j] == 0xF7 && j > i + 1)
      messages.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            bytes.begin() + static_cast<std::ptrdiff_t>(j));
    // One step back, as the loop adds one: a new F0 that cut a message short is then looked at as
    // a start itself.
    i = j - 1;
  }
  return messages;
}

void AddSetupSysEx(MidiSong& song, const std::vector<std::vector<std::uint8_t>>& messages,
                   std::int64_t settleMicros) {
  if (messages.empty()) return;
  EventList events;
  for (const auto& body : messages) {
    MidiEvent e;
    e.status = 0xF0;
    // Bodies go to the pool's end, so the offsets in the song's own events stay right.
    e.sysexOffset = static_cast<std::uint32_t>(song.sysex.size());
    e.sysexLength = static_cast<std::uint32_t>(std::min<std::size_t>(body.size(), kMaxSysExBytes));
    song.sysex.insert(song.sysex.end(), body.begin(), body.begin() + e.sysexLength);
    events.push_back(e);
  }
  for (MidiEvent e : song.events) {
    e.micros = std::min<std::int64_t>(e.micros + settleMicros, kMaxSongMicros);
    events.push_back(e);
  }
  song.events = std::move(events);
  song.lengthMicros = std::min<std::int64_t>(song.lengthMicros + settleMicros, kMaxSongMicros);
  // Texts move with the events, or the lyrics would run ahead of the notes by settleMicros.
  for (SongText& t : song.texts) t.micros = std::min<std::int64_t>(t.micros + settleMicros, kMaxSongMicros);
}

ResetKind ResolveReset(ResetKind kind, const MidiSong& song) {
  if (kind != ResetKind::kAuto) return kind;
  for (const MidiEvent& e : song.events) {
    // A note-on of velocity 0 is a note-off and does not end the search.
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) break;
    if (e.status != 0xF0) continue;
    const std::uint8_t* body = song.sysex.data() + e.sysexOffset;
    if (MidiState::IsResetMessage(body, e.sysexLength) || IsMt32Reset(body, e.sysexLength))
      return ResetKind::kNone;
  }
  return ResetKind::kGs;
}

}  // namespace media
