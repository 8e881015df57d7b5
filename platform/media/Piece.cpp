/*
 * Chooses a reader by the file name's extension and builds the piece from what it reads. Load
 * hands a MIDI song to FromSong and a sound to FromWave; each completes the information record
 * before sharing it as read-only. UnrollLoop is a later step on a finished piece and has to bring
 * the values derived from the events up to date. Times are in microseconds and become frames by an
 * integer division that drops the fraction.
 */
#include "platform/media/Piece.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/media/MediaError.h"
#include "platform/media/SongTexts.h"
#include "platform/media/recomposer/Recomposer.h"

namespace media {

PieceKind PieceKindOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "songs.v2/readme" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PieceKind::kNone;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "mid" || ext == "midi" || ext == "smf" || ext == "kar" || ext == "rmi") return PieceKind::kMidi;
  if (ext == "rcp" || ext == "r36" || ext == "g36" || ext == "g18") return PieceKind::kMidi;
  if (ext == "wav") return PieceKind::kWave;
  return PieceKind::kNone;
}

Piece Piece::FromSong(MidiSong song, int rate) {
  SeekIndex::Builder seek;
  LoopControls controls;
  for (const MidiEvent& e : song.events) {
    seek.Add(song, e);
    controls.See(e);
  }
  return FromSong(std::move(song), rate, seek.Finish(), controls);
}

// `seek` and `controls` must have been gathered from exactly the events now in `song`.
Piece Piece::FromSong(MidiSong song, int rate, SeekIndex seek, const LoopControls& controls) {
  Piece piece;
  piece.kind = PieceKind::kMidi;
  piece.rate = rate;
  // At a rate of 44100, 2500000 microseconds give frame 110250.
  piece.endFrame = song.lengthMicros * rate / 1000000;
  piece.seek = std::move(seek);
  auto info = std::make_shared<PieceInfo>();
  info->kind = PieceKind::kMidi;
  info->lengthMicros = song.lengthMicros;
  // The texts and loop points are read while the song still holds its texts; they are cleared and
  // the song moved away further down.
  ReadSongTexts(song, *info);
  info->loop = FindLoopPoints(song, controls);
  info->ports = song.ports;
  info->highestPort = song.highestPort;
  piece.info = std::move(info);
  // The texts live on in the information only.
  song.texts = {};
  piece.song = std::move(song);
  return piece;
}

void Piece::UnrollLoop(LoopMode mode) {
  if (kind != PieceKind::kMidi) return;
  // `info` keeps the straight length and loop points, while the song now holds the unrolled
  // events. An index of the old events would not fit them, so it is built anew when a loop was
  // unrolled.
  loop = media::UnrollLoop(song, info->loop, mode);
  endFrame = song.lengthMicros * rate / 1000000;
  if (loop.active) seek = SeekIndex(song);
}

void Piece::UnrollLoop(int passes) {
  if (kind != PieceKind::kMidi) return;
  loop = media::UnrollLoop(song, info->loop, passes);
  endFrame = song.lengthMicros * rate / 1000000;
  if (loop.active) seek = SeekIndex(song);
}

Piece Piece::FromWave(std::unique_ptr<WaveSource> source, int rate) {
  Piece piece;
  piece.kind = PieceKind::kWave;
  piece.rate = rate;
  piece.wave = std::make_unique<WaveStream>(std::move(source), rate);
  auto info = std::make_shared<PieceInfo>();
  info->kind = PieceKind::kWave;
  // `source` has been moved into the stream by now, so the length is asked of the stream.
  info->lengthMicros = piece.wave->LengthKnown() ? piece.wave->LengthFrames() * 1000000 / rate : -1;
  piece.info = std::move(info);
  return piece;
}

std::size_t Piece::FirstEventAt(std::int64_t frame) const {
  // The binary search needs the events in time order. It rounds as FrameOf does: at 44100 an event
  // at 1000 microseconds falls on frame 44, so a search from 44 finds it and one from 45 passes
  // it.
  auto it = std::partition_point(song.events.begin(), song.events.end(),
                                 [&](const MidiEvent& e) { return e.micros * rate / 1000000 < frame; });
  return static_cast<std::size_t>(it - song.events.begin());
}

Piece Piece::Load(const std::string& path, int rate, std::int64_t settleMicros) {
  // A FIFO (or a device) would not even open without a writer; it and a
  // folder are told as what they are.
  struct stat st {};
  // A path that stat fails on passes this check and goes on to the switch.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw MediaError(ErrorKind::kNotAFile, path + ": not a regular file");
  switch (PieceKindOf(path)) {
    case PieceKind::kNone: break;
    case PieceKind::kMidi: {
      // The seek index and the loop controllers are made as the events are
      // read, without walks of their own.
      SeekIndex::Builder seek;
      LoopControls controls;
      MidiSong song = LoadSequencerFile(path, [&](const MidiSong& s, const MidiEvent& e) {
        seek.Add(s, e);
        controls.See(e);
      });
      SongSetup setup = FindSongSetup(path);
      Piece piece;
      if (setup.sysexFile.empty()) {
        piece = FromSong(std::move(song), rate, seek.Finish(), controls);
      } else {
        // The set-up's messages come first and move every event on.
        AddSetupSysEx(song, ReadSysExFile(setup.sysexFile), settleMicros);
        // The index and controls gathered during reading describe the song before the insertion,
        // so this overload walks the changed events again.
        piece = FromSong(std::move(song), rate);
      }
      piece.setup = std::move(setup);
      return piece;
    }
    case PieceKind::kWave: return FromWave(WaveSource::FromFile(path, rate), rate);
  }
  // Only a name of no known kind gets here; the other cases return.
  throw MediaError(ErrorKind::kUnsupported, path + ": no device plays files of this kind");
}

}  // namespace media
