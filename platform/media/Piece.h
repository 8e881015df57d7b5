// A piece as the player plays it: the timed events of a MIDI file, each at
// its frame of the output rate, or a WAV file's sound, decoded ahead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/PieceInfo.h"
#include "platform/media/SeekIndex.h"
#include "platform/media/SongLoop.h"
#include "platform/media/SongSetup.h"
#include "platform/media/WaveFile.h"
#include "platform/media/WaveStream.h"

namespace media {

// The kind of piece a file name asks for: .mid/.midi/.smf/.kar/.rmi and the
// Recomposer songs .rcp/.r36/.g36/.g18 play on the MIDI sequencer (which
// tells the two by their contents), .wav as wave audio, anything else as nothing (compared without case).
PieceKind PieceKindOf(const std::string& path);

struct Piece {
  PieceKind kind = PieceKind::kNone;
  MidiSong song;
  int rate = 0;               // frames per second of the output
  std::int64_t endFrame = 0;  // the frame of the last event
  std::unique_ptr<WaveStream> wave;
  // The MIDI piece's states for starting anywhere (SeekIndex.h).
  SeekIndex seek;
  // What is known of the piece (PieceInfo.h), made when it is read.
  PieceInfoPtr info = NoPieceInfo();
  // The song's loop as unrolled into its events (SongLoop.h); none until
  // UnrollLoop.
  UnrolledLoop loop;

  // Unrolls the song's loop (info->loop) as `mode` says; the length follows.
  void UnrollLoop(LoopMode mode);
  // The same for `passes` passes and the fade (fewer than 1: as written).
  void UnrollLoop(int passes);

  // The set-up files found beside a MIDI piece (SongSetup.h); its SysEx
  // file is in the song already.
  SongSetup setup;

  // Reads `path` as the kind its name asks for, with frames of `rate`; a
  // MIDI piece with the set-up files beside it, the SysEx set-up
  // `settleMicros` before the song. Raises MediaError (kUnsupported for a
  // name of no known kind).
  static Piece Load(const std::string& path, int rate, std::int64_t settleMicros = 50000);
  // The same for a song already read (with its seek index when made as it
  // was read).
  static Piece FromSong(MidiSong song, int rate);
  static Piece FromSong(MidiSong song, int rate, SeekIndex seek, const LoopControls& controls);
  // The same for a WAV source already opened (at `rate`).
  static Piece FromWave(std::unique_ptr<WaveSource> source, int rate);

  // The frame at which song.events[i] is due.
  std::int64_t FrameOf(std::size_t i) const { return song.events[i].micros * rate / 1000000; }
  // The first event due at `frame` or later (the event count when none is).
  std::size_t FirstEventAt(std::int64_t frame) const;
};

}  // namespace media
