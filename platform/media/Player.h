// The player of one piece: its position, play and stop, the end of the piece
// and, for MIDI, the release tail after the last event. A MIDI piece's
// events go to its output at their frames; a WAV piece is read from its
// source. Not thread-safe by itself: the engine calls it under its lock.
//
// A MIDI piece ends at its last event plus the release tail of the voices
// still sounding: once no voice sounds, or the sound has stayed below
// kTailSilence (-60 dBFS) for kTailQuietFrames, and at most kMaxTailSeconds
// after the last event, when the sound is cut; a
// WAV piece ends with its last frame. A WAV piece's position counts the
// frames that were played: while its decoder is behind, the stream plays
// silence and the position waits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/Output.h"
#include "platform/media/Piece.h"

namespace media {

class Synth;

class Player {
 public:
  static constexpr int kMaxTailSeconds = 10;
  static constexpr float kTailSilence = 0.001f;  // -60 dBFS
  static constexpr int kTailQuietFrames = 441;   // 10 ms at 44.1 kHz
  // The most events one call of Render sends to the synth: a piece with a
  // flood of events at one instant (a million at one tick) plays them over
  // the next blocks, a share each, instead of holding the audio thread (and
  // the engine's lock) for seconds in one block.
  static constexpr int kEventsPerBlock = 1024;

  explicit Player(int rate) : rate_(rate) {}

  // Takes the piece, positioned at its start; `output` receives the events
  // of a MIDI piece and gets `reset` before it, whenever it starts from the
  // beginning.
  void Load(Piece piece, MidiOutput* output, ResetKind reset = ResetKind::kGs);
  // Silences the output and gives the piece back (so that the caller frees
  // it outside its lock); the player then holds nothing.
  Piece Unload();

  PieceKind Kind() const { return piece_.kind; }
  // The record of the loaded piece (an empty one without a piece).
  const PieceInfoPtr& Info() const { return piece_.info; }
  bool Loaded() const { return piece_.kind != PieceKind::kNone; }
  // Starts from the position, after returning to the start when at the end.
  // Returns whether it was playing already; false without a piece.
  bool Play();
  // Stops where the piece is, cutting the sound. Returns whether it played.
  bool Stop();
  bool Playing() const { return playing_; }
  bool AtEnd() const;

  // Position and length in frames; the length is -1 for a piece that
  // loops without end.
  std::int64_t Position() const { return pos_; }
  // Frames rendered after the piece's last event (the release tail).
  std::int64_t TailFrames() const { return tail_; }
  // How often the piece's loop has begun again so far (SongLoop.h).
  int LoopsDone() const;
  std::int64_t Length() const;
  // Whether Length is the piece's (false for a WAV piece whose header lies,
  // until it has played to its end).
  bool LengthKnown() const;

  // Moves to `frame`, playing or stopped, within what is known of the piece
  // (its length; of a WAV piece whose header lies, what the file holds): a
  // MIDI piece's output is reset and gets the state the piece has set up by
  // then (chase); no note sounding there is started again. Playing at or
  // past the end ends the piece as playing to it does.
  void Seek(std::int64_t frame);
  // The volume in percent (0 to 100): the gain of the audio stream (the
  // built-in synth, a WAV piece) and what the output is told (a port's
  // master volume).
  void SetVolume(int percent);
  int Volume() const { return volume_; }
  // How long the state sent by the last Seek takes to go out
  // (MidiOutput::SendState): the piece's events are to follow that much
  // later.
  std::int64_t StateMicros() const { return stateMicros_; }

  // Plays `frames` frames of the audio stream into `out` (interleaved stereo,
  // overwritten): a WAV piece's sound, or a MIDI piece's events dispatched
  // to `synth` at their frames (at most kEventsPerBlock of them, the rest
  // at the start of the next call) and the synth's sound. Silence while
  // stopped.
  // Returns true when the piece played to its end within these frames.
  bool Render(float* out, int frames, Synth* synth);

  // Clock-driven playback of a MIDI piece (to a port): `micros` of the piece
  // have played since its start (less than 0: it starts in a moment); every
  // event due by then, or within `ahead` after it, goes to the output and
  // the position follows `micros`. Returns true when the piece reached its
  // end.
  bool Advance(std::int64_t micros, std::int64_t ahead = 0);
  // When the next event is to be sent, `ahead` before its time (the piece's
  // end after its last event), and how far the piece has played, in
  // microseconds from its start.
  std::int64_t NextDueMicros(std::int64_t ahead = 0) const;
  std::int64_t PlayedMicros() const { return micros_; }
  // Clock-driven, right after Stop, for an output that takes events ahead
  // of time and drops at Stop those not out yet: the piece had played
  // `micros`, and the events out reach `out` (both from its start). The
  // events after `out` go again when the piece plays on.
  void TakeBack(std::int64_t micros, std::int64_t out);

 private:
  void Rewind();
  void Finish();
  // Sends the piece's state before event next_ to the output: with its
  // SysEx messages after a reset, the channels' alone after a Stop.
  void Chase(bool sysex);
  // Applies the volume to `count` stereo frames.
  void Gain(float* frames, int count) const;
  // A piece that loops without end goes on with its loop's pass again once its
  // last event has gone.
  void Repeat();
  // When events[i] is due, in microseconds from the start (its passes of a
  // loop played without end included).
  std::int64_t Due(std::size_t i) const { return Event(i).micros + offset_; }
  // events[i], read through the player's place in the list.
  const MidiEvent& Event(std::size_t i) const { return cursor_.At(piece_.song.events, i); }
  std::int64_t FrameOf(std::size_t i) const { return Due(i) * rate_ / 1000000; }

  int rate_;
  Piece piece_;
  MidiOutput* output_ = nullptr;
  ResetKind reset_ = ResetKind::kGs;
  std::size_t next_ = 0;  // the next event to send
  mutable EventCursor cursor_;
  std::int64_t pos_ = 0;     // frames played of the piece
  std::int64_t tail_ = 0;    // frames rendered after the last event
  std::int64_t quiet_ = 0;   // of those, the last ones in a row below kTailSilence
  std::int64_t micros_ = 0;  // played, when clock-driven
  std::int64_t offset_ = 0;  // added to the events' times by the passes of an endless loop
  std::int64_t out_ = -1;    // the events up to this time are out (TakeBack)
  bool waveDone_ = false;
  bool playing_ = false;
  bool chaseAtPlay_ = false;  // Stop reset the output's controllers: Play sends the state again
  int volume_ = 100;
  float gain_ = 1;
  std::int64_t stateMicros_ = 0;
  std::vector<MidiEvent> chase_;  // kept from seek to seek
};

}  // namespace media
