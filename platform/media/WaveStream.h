// A WAV piece as the audio callback plays it: the stereo frames of a
// WaveSource at the output rate, decoded ahead of the callback so that the
// callback only copies frames and never waits for the disk.
//
// A piece of at most kWholeSeconds is decoded whole when the stream is made
// and needs no thread. Of a longer piece the first kWholeSeconds (the head)
// stay decoded, so that playing from the start never waits either, and a
// thread of the stream's own decodes the rest into a ring of kAheadSeconds
// ahead of the reader. Memory stays within kWholeSeconds + kAheadSeconds of
// stereo floats (about 2 MB at 44.1 kHz) whatever the length of the file.
//
// When the decoder falls behind (a read that stalls, a seek beyond the
// head), Read gives fewer frames than asked before the end: the caller
// plays silence and the frames come later, none lost. Rewind, Seek and the
// destructor return at once even while
// the decoder waits inside a read: the decoder drops what it read for the
// old position, and after the destructor it frees the source itself when
// its read returns.
//
// All functions are the reader's: one thread at a time (the engine calls
// them under its lock).
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/media/WaveFile.h"

namespace media {

class WaveStream {
 public:
  static constexpr int kWholeSeconds = 4;
  static constexpr int kAheadSeconds = 2;

  // Decodes the head (or the whole piece) on the calling thread and starts
  // the decoder for the rest. Raises MediaError kUnknown when the system
  // gives no thread.
  WaveStream(std::unique_ptr<WaveSource> source, int rate);
  ~WaveStream();
  WaveStream(const WaveStream&) = delete;
  WaveStream& operator=(const WaveStream&) = delete;

  // Copies up to `frames` frames into `out` (interleaved stereo): fewer at
  // the end or when the decoder is behind. Waits for nothing but the copy.
  int Read(float* out, int frames);
  // Every frame of the piece has been read.
  bool Ended() const;
  // Back to the first frame.
  void Rewind();
  // To `frame` (at most the length). Within the head the frames are there
  // at once; beyond it the ring empties and the decoder starts there.
  void Seek(std::int64_t frame);
  // Length in frames: exact for a piece decoded whole, else estimated from
  // the file's frame count (what the file holds when its header lies).
  std::int64_t LengthFrames() const { return length_; }
  // Whether the length is the piece's (WaveSource::LengthKnown); always for
  // a piece decoded whole.
  bool LengthKnown() const { return lengthKnown_; }
  // Whether the piece was decoded whole and plays without a thread.
  bool Whole() const { return shared_ == nullptr; }

 private:
  struct Shared;
  static void Decode(std::shared_ptr<Shared> shared);

  std::vector<float> head_;      // the first frames, decoded once
  std::int64_t headFrames_ = 0;  // frames in head_
  std::int64_t played_ = 0;      // frames read since the first
  std::int64_t length_ = 0;
  bool lengthKnown_ = true;
  std::shared_ptr<Shared> shared_;  // with the decoder; none when whole
  std::thread decoder_;
};

}  // namespace media
