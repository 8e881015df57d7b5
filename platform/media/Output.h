// Where the MIDI events of a piece go: the built-in synth (Synth, rendered
// into the audio stream) or a MIDI port. The player sends every event at its
// time and silences or resets the output between pieces.
//
// An output is not thread-safe by itself: its user serialises the calls.
#pragma once

#include <cstdint>

#include "platform/media/MidiFile.h"

namespace media {

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // Sends one event; `pool` is the song's SysEx pool.
  virtual void Send(const MidiEvent& event, const std::uint8_t* pool) = 0;
  // Silences every channel at once.
  virtual void SoundsOff() = 0;
  // Returns the output to the state of a fresh start, before a piece.
  virtual void Reset() = 0;
  // The voices still sounding; 0 when the output cannot tell.
  virtual int ActiveVoices() = 0;
};

}  // namespace media
