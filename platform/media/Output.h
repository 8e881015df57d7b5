// Where the MIDI events of a piece go: the built-in synth (Synth, rendered
// into the audio stream) or a MIDI port. The player sends every event at its
// time and silences or resets the output between pieces.
//
// An output is not thread-safe by itself: its user serialises the calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"

namespace media {

// What is sent to the output before each piece.
// kAuto: none when the piece starts with its own reset, else GS
// (ResolveReset in SongSetup.h decides before the piece).
enum class ResetKind { kGs, kGm, kXg, kNone, kAuto };

// The setting's name in the INI file and the environment ("GS", "GM", "XG",
// "None", "Auto") and back; nothing for an unknown name (compared without case).
const char* ResetName(ResetKind kind);
std::optional<ResetKind> ResetFromName(const std::string& name);
// The System Exclusive body of the reset (between F0 and F7); empty for kNone.
const std::vector<std::uint8_t>& ResetBody(ResetKind kind);

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // Sends one event; `pool` is the song's SysEx pool.
  virtual void Send(const MidiEvent& event, const std::uint8_t* pool) = 0;
  // Silences every channel at once.
  virtual void SoundsOff() = 0;
  // Silences everything at Stop, the effects' tail included, so that playing
  // on starts from silence. By default as SoundsOff.
  virtual void Silence() { SoundsOff(); }
  // Silences the output and sends the reset, before a piece.
  virtual void Reset(ResetKind kind) = 0;
  // The piece has played to its end: lets every note go. By default the
  // sound is cut.
  virtual void PieceEnded() { SoundsOff(); }
  // The voices still sounding; 0 when the output cannot tell.
  virtual int ActiveVoices() = 0;
  // Sends the messages that set a piece's state up (MidiState), ahead of
  // the events that follow; `afterReset`: right after Reset. Returns how
  // long they take to go out (an output that paces System Exclusive
  // messages), by which the piece's events are to follow later. By default
  // each as Send, at once.
  virtual std::chrono::microseconds SendState(const std::vector<MidiEvent>& events, const std::uint8_t* pool,
                                              bool afterReset) {
    (void)afterReset;
    for (const MidiEvent& e : events) Send(e, pool);
    return std::chrono::microseconds(0);
  }
  // Whether Silence resets the channels' controllers (so that a piece that
  // plays on needs its state sent again).
  virtual bool SilenceResetsControllers() const { return false; }
  // The volume in percent (0 to 100), for an output that is told it rather
  // than getting a quieter signal: kept for every reset from now on, and
  // sent at once when `now`. By default nothing.
  virtual void SetVolume(int percent, bool now) {
    (void)percent;
    (void)now;
  }
};

}  // namespace media
