#include "platform/media/recomposer/Recomposer.h"

#include <filesystem>
#include <utility>

#include "platform/media/MediaError.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/RcpSong.h"

namespace media {

rcp::Conversion ConvertRecomposerSong(std::span<const std::uint8_t> bytes, const std::string& folder,
                                      bool endlessLoopMarkers) {
  rcp::Conversion conversion =
      rcp::Convert(rcp::ReadSong(bytes), rcp::ConvertOptions{folder, endlessLoopMarkers});
  // Something to play: a channel message or an exclusive in a track.
  for (const rcp::TickTrack& t : conversion.tracks)
    for (const rcp::TickEvent& e : t.events)
      if (e.status != 0xFF) return conversion;
  throw MediaError(ErrorKind::kDamaged, "Recomposer song: no track holds anything to play");
}

MidiSong LoadSequencerFile(const std::string& path, const EventWatcher& watch) {
  // A piece of either kind may be at most kMaxMidiFileBytes; a larger file is not read.
  std::vector<std::uint8_t> bytes = ReadWholeFile(path, kMaxMidiFileBytes);
  if (!rcp::IsRecomposerSong(bytes)) return ParseMidiFile(std::move(bytes), watch);
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = std::filesystem::current_path();
  // The player loops an endless loop itself (SongLoop.h).
  MidiSong song = rcp::ToMidiSong(ConvertRecomposerSong(bytes, folder.string(), true), watch);
  song.recomposer = true;
  return song;
}

}  // namespace media
