// Renders a MIDI file or a Recomposer song into a WAV file, faster than real
// time, with the player's own sound: the same reader, the same reset before
// the piece, the same synth and SoundFont, the same tail after the last
// event, and the audio stream's block size, so that the file holds what the
// player would have played (16-bit stereo PCM at the engine's rate).
//
// The file appears whole or not at all: a regular target (or a new one) is
// written to a temporary file beside it and renamed into place only once
// everything is written; a target that exists and is no regular file (a
// device, a pipe) is written in place after the rendering, from a temporary
// file in the temporary folder, and never removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/media/Output.h"

namespace media {

struct RenderOptions {
  std::string soundFont;  // empty: DefaultSoundFontPath()
  ResetKind reset = ResetKind::kGs;
  // A song's loop plays this often in all, then fades out (SongLoop.h);
  // 0: as written. Never without end: a file has one.
  int loops = 2;
  static constexpr int kMaxLoops = 100;
};

// Called now and then with the frames rendered and the piece's length in
// frames (the tail comes after it); returning false cancels the rendering.
using RenderProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

inline constexpr int kRenderRate = 44100;

// Raises MediaError: kFileMissing (`in` cannot be read), kDamaged,
// kUnsupported (not a sequencer file), kTooLarge, kNoSoundFont, or
// kCannotWrite (`out` cannot be written: no folder, no right, the disk
// full; nothing is left behind). Returns false when cancelled, with nothing
// left behind either.
bool RenderToWave(const std::string& in, const std::string& out, const RenderOptions& options,
                  const RenderProgress& progress = {});

}  // namespace media
