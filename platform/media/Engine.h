// The playback engine: one open piece (Piece), its player (Player) and the
// output the player plays to. The built-in output is the FluidSynth synth
// (Synth) rendered into the SDL2 audio stream (AudioDevice), whose callback,
// on SDL's audio thread, calls Render; WAV pieces always play through that
// stream. The other output is a MIDI port (MidiPort): a MIDI piece then
// plays on the engine's own timing thread, each event sent at its time from
// the start of the piece, and needs neither the SoundFont nor an audio
// device. At the end of a piece the engine calls its `ended` function, on
// the thread that played it (SDL's audio thread, the engine's timing thread,
// or the caller of Render), after the engine's lock is released: it may call
// IsOpen, Kind, Playing, AtEnd, Position, Length, Play, Stop, Close and the
// settings. Close (and so Open) on another thread waits for an ended
// function under way, so that once Close returns no end of the piece it
// closed is still being told. It must not call Open (which may wait for the audio device and
// its thread) nor destroy the engine (which waits for that thread), and it
// should return quickly: the sound waits for it. TMediaPlayer only posts a
// message from it.
//
// The output port, the SoundFont and the reset sent before each piece are
// settings that take effect from the next Open. A chosen port that cannot
// be opened, or that disappears while a piece plays, falls back to the
// built-in synth (the setting returns to it): see TakeMissingPort and
// SetOnPortLost. A SoundFont set after the start that cannot be loaded
// (missing, not a SoundFont, damaged) gives way to the font the engine
// started with: see TakeReplacedSoundFont.
//
// Settings, read from the environment when EngineOptions leaves them empty:
//   ORVELLA_AUDIO_DRIVER  the SDL audio driver ("dummy" and "disk" need no
//                         sound card; "disk" writes to $SDL_DISKAUDIOFILE);
//                         unset: SDL's own choice (PulseAudio, ALSA, ...)
//   ORVELLA_SOUNDFONT     the SoundFont file; unset: see DefaultSoundFontPath
//
// Every public function may be called from any thread; the engine's lock
// is held only for short steps and never while SDL waits for its callback.
// The queries of the window (IsOpen, Kind, Info, Playing, AtEnd, Position,
// Length, Volume, State) take no lock the audio thread holds: they read what the last step
// under the lock left published, so the window never waits for rendering.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/media/PiMutex.h"
#include "platform/media/Piece.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerState.h"
#include "platform/media/PortTiming.h"

namespace media {

class AudioDevice;
class MidiPort;
class Synth;

struct EngineOptions {
  std::string driver;     // empty: $ORVELLA_AUDIO_DRIVER, else SDL's choice
  std::string soundFont;  // empty: DefaultSoundFontPath()
  bool useDevice = true;  // false: no device; the caller drives Render
};

class Engine {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxTailSeconds = Player::kMaxTailSeconds;

  // Loads nothing and opens no device yet: both wait for the first Open (or
  // Preload), so that a program with a player starts at once.
  Engine(EngineOptions options, std::function<void()> ended);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts loading the SoundFont on a thread of its own, once.
  void Preload();
  // Whether the SoundFont has started loading (or is loaded).
  bool SoundFontRequested();

  // Closes the open piece (see Close), then opens `path`, waiting for the
  // synth and the device. Raises MediaError; the engine then holds nothing.
  // Returns whether a playing piece was closed.
  bool Open(const std::string& path);
  // The same for a piece already read (at kSampleRate).
  bool Open(Piece piece);
  // Returns whether a piece was playing.
  bool Close();
  bool IsOpen() const;
  PieceKind Kind() const;
  // What is known of the open piece (PieceInfo.h); an empty record without one.
  PieceInfoPtr Info() const;
  // Starts playing from the position, after returning to the start when the
  // position is at the end. Returns whether it was playing already; false
  // without a piece, and nothing starts then.
  bool Play();
  // Stops where the piece is, cutting the sound. Returns whether it played.
  bool Stop();
  bool Playing() const;
  bool AtEnd() const;
  // Silences every note on every channel at once: to the port the piece
  // plays to (or the last one, between pieces) All Sound Off, All Notes
  // Off, Reset All Controllers and sustain off on each channel, and on the
  // built-in synth every voice cut and every channel's controllers reset.
  // A playing piece plays on.
  void Panic();

  const std::string& SoundFontPath() const { return options_.soundFont; }

  // The settings, for the next Open. A new SoundFont starts loading at once.
  // The output port is a name of ListMidiPorts; empty (the default) is the
  // built-in synth. The reset is GS by default.
  void SetSoundFont(const std::string& path);
  void SetOutputPort(const std::string& port);
  std::string OutputPort() const;
  // Where port B of a two-port song goes when a port is the output: empty
  // (the default) the same port as A, merged; else a port of its own (a
  // name of ListMidiPorts). One that cannot be opened is told as missing,
  // and port B goes with A.
  void SetOutputPortB(const std::string& port);
  std::string OutputPortB() const;
  void SetReset(ResetKind kind);
  ResetKind Reset() const;
  // How pieces go to a port (PortTiming.h): the wait after the reset before
  // a piece's first message, whether it was started from the stop or handed
  // over during playback, and the pacing of System Exclusive messages. For
  // the next Open.
  void SetPortTiming(const PortTiming& timing);
  PortTiming GetPortTiming() const;
  // How a song's loop plays (SongLoop.h); twice by default. For the next Open.
  void SetLoopMode(LoopMode mode);
  LoopMode GetLoopMode() const;
  // How often the open piece's loop has begun again so far.
  int LoopsDone() const;
  // The port that the last Open could not open (the piece then went to the
  // built-in synth), once; nothing when there was none.
  std::optional<std::string> TakeMissingPort();
  // The port library's reason for the missing port ("" when none).
  std::string TakeMissingPortReason();
  // Called on the watching thread when the port of the playing piece has
  // gone: the piece is closed by then and the setting is the built-in synth.
  void SetOnPortLost(std::function<void(const std::string& port)> lost);
  // The SoundFont set that could not be loaded, and the font the built-in
  // synth plays with instead, once per load; nothing when there was none.
  std::optional<std::pair<std::string, std::string>> TakeReplacedSoundFont();
  // A song's own SoundFont (SongSetup.h) that was refused (damaged, over
  // kMaxSongFontBytes) at the last Open, once; the chosen font played.
  std::optional<std::string> TakeRefusedSongFont();
  // The fonts the built-in synth holds now, the top first (waits for the
  // synth), for checks.
  std::vector<std::string> SoundFonts();

  // Position and length in frames of kSampleRate.
  std::int64_t Position() const;
  std::int64_t Length() const;
  // Moves the open piece to `frame`, playing or stopped (Player::Seek): a
  // MIDI piece's output gets the state the piece has set up by then before
  // it sounds again. Within what is known of the piece; at or past its end
  // a playing piece ends as playing to it does (the ended function is
  // called then, never for a seek elsewhere). Nothing without a piece.
  void Seek(std::int64_t frame);
  // The volume in percent, 0 to 100 (clamped), for this and every later
  // piece: the gain of the audio stream, the master volume of a port.
  void SetVolume(int percent);
  int Volume() const;
  // The player's state in one snapshot, as the last step under the engine's
  // lock published it (so it never waits for rendering): open, kind,
  // playing, position and length (-1 while not known) in milliseconds,
  // volume. `piece` and `loopsDone` are left to the caller.
  PlayerState State() const;

  // Renders `frames` interleaved stereo frames into `out`: the audio
  // callback's work, or a test's.
  void Render(float* out, int frames);

  // How often the port of a playing piece is looked for.
  static constexpr std::chrono::milliseconds kPortCheck{250};
  // The longest a new device's first block waits for the piece to start.
  static constexpr std::chrono::milliseconds kFirstBlockWait{250};

  // The synth's channel state (waits for the synth), for checks.
  int ChannelProgram(int channel);
  int ChannelBank(int channel);
  int ChannelControl(int channel, int controller);
  int ChannelPitchBend(int channel);
  int ChannelBendRange(int channel);
  int ActiveVoices();

 private:
  using Clock = std::chrono::steady_clock;

  std::shared_ptr<Synth> WaitSynth();
  void OpenDevice();
  static void Fill(void* self, float* out, int frames);
  void StartThreads();
  // Play and Stop under the lock (Publish left to the caller).
  bool PlayLocked();
  bool StopLocked();
  // Publishes the player's state for the queries; under mu_.
  void Publish();
  friend struct EngineTestPeer;  // holds mu_ in a test, as a long render would
  void ClockLoop();
  void WatchLoop();

  EngineOptions options_;
  std::string ownFont_;  // the font the engine started with, the fallback of a later one
  std::function<void()> ended_;
  // Held while ended_ runs; taken under mu_ by the thread that found the
  // end, so that Close, which takes it after mu_, waits for that call.
  std::mutex endedMu_;
  std::atomic<std::thread::id> tellingThread_;  // the thread in ended_, if any
  void TellEnd(std::unique_lock<std::mutex> held);
  std::mutex loadMu_;  // guards synthFuture_
  std::shared_future<std::shared_ptr<Synth>> synthFuture_;
  std::unique_ptr<AudioDevice> device_;
  std::thread clock_;  // plays MIDI pieces to a port
  std::thread watch_;  // looks for the port while it plays

  mutable PiMutex mu_;
  // Everything below is guarded by mu_.
  std::shared_ptr<Synth> synth_;       // the last loaded synth
  std::shared_ptr<Synth> pieceSynth_;  // the synth the open piece plays on
  std::shared_ptr<MidiPort> port_;     // the open port, kept from piece to piece
  std::string wantedPort_;
  std::string wantedPortB_;
  ResetKind reset_ = ResetKind::kGs;
  PortTiming timing_;
  LoopMode loopMode_ = LoopMode::kTwice;
  std::chrono::microseconds pieceSettle_{0};
  std::optional<std::string> missingPort_;
  std::string missingPortReason_;
  std::optional<std::pair<std::string, std::string>> replacedFont_;
  std::optional<std::string> refusedSongFont_;
  std::function<void(const std::string&)> portLost_;
  Player player_{kSampleRate};
  std::atomic<bool> clockDriven_ = false;  // the open piece plays to port_ (read by Render unlocked)
  Clock::time_point anchor_;               // when the piece's time 0 was (or will be)
  Clock::time_point stateDone_;            // when the state a seek sent to the port is out
  bool quit_ = false;
  std::condition_variable_any clockWake_;
  std::condition_variable_any watchWake_;
  // A device opened for a piece asks for its first block at once, before
  // the piece is started; that block waits for Play (kFirstBlockWait at
  // most) rather than going out silent, a whole block ahead of the piece.
  bool firstBlockWaits_ = false;
  std::condition_variable_any playWake_;

  // What Publish left for the queries.
  std::atomic<bool> shownOpen_ = false;
  std::atomic<PieceKind> shownKind_ = PieceKind::kNone;
  std::atomic<bool> shownPlaying_ = false;
  std::atomic<bool> shownAtEnd_ = false;
  std::atomic<std::int64_t> shownPosition_ = 0;
  std::atomic<std::int64_t> shownLength_ = 0;
  std::atomic<int> shownLoops_ = 0;
  mutable std::mutex infoMu_;  // guards what follows; never held for long
  PieceInfoPtr shownInfo_ = NoPieceInfo();
  PlayerState shownState_;
  std::int64_t shownFrames_ = 0;
  std::int64_t shownLengthFrames_ = 0;
  std::optional<Clock::time_point> shownClock_;  // the anchor while it plays to a port
  // The position from shownPosition_ and shownClock_; under infoMu_.
  std::int64_t ShownFrames() const;
};

}  // namespace media
