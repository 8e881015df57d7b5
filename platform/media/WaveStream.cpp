#include "platform/media/WaveStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/media/MediaError.h"
#include "platform/media/PiMutex.h"

namespace media {
namespace {

constexpr int kChunk = 4096;  // frames the decoder reads at a time

}  // namespace

// What the reader and the decoder share. The ring holds the frames that
// follow the head, from the reader's position on: `count` frames from
// `first`, wrapping at `capacity`.
struct WaveStream::Shared {
  std::unique_ptr<WaveSource> source;  // the decoder's alone
  std::int64_t headFrames = 0;
  std::int64_t capacity = 0;

  PiMutex mu;  // held for copies only, never for a read of the source
  std::condition_variable_any wake;
  // Guarded by mu.
  std::vector<float> ring;
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::uint64_t generation = 0;  // counts the rewinds and seeks
  std::int64_t start = 0;        // the frame the ring starts at after the last of them
  bool ended = false;            // the ring holds the piece's last frame
  bool sleeping = false;         // the decoder waits for room or a rewind
  bool quit = false;

  // Appends `frames` frames (there is room for them).
  void Put(const float* in, std::int64_t frames) {
    std::int64_t at = (first + count) % capacity;
    std::int64_t part = std::min(frames, capacity - at);
    std::memcpy(ring.data() + 2 * at, in, static_cast<std::size_t>(2 * part) * sizeof(float));
    std::memcpy(ring.data(), in + 2 * part, static_cast<std::size_t>(2 * (frames - part)) * sizeof(float));
    count += frames;
  }
  // Takes up to `frames` frames; returns how many.
  std::int64_t Take(float* out, std::int64_t frames) {
    frames = std::min(frames, count);
    std::int64_t part = std::min(frames, capacity - first);
    std::memcpy(out, ring.data() + 2 * first, static_cast<std::size_t>(2 * part) * sizeof(float));
    std::memcpy(out + 2 * part, ring.data(), static_cast<std::size_t>(2 * (frames - part)) * sizeof(float));
    first = (first + frames) % capacity;
    count -= frames;
    return frames;
  }
};

WaveStream::WaveStream(std::unique_ptr<WaveSource> source, int rate) {
  // One frame beyond the limit tells a piece of exactly kWholeSeconds from
  // a longer one.
  const std::int64_t limit = std::int64_t{kWholeSeconds} * rate + 1;
  head_.resize(static_cast<std::size_t>(2 * std::min(limit, source->LengthFrames() + kChunk)));
  while (headFrames_ < limit) {
    int want = static_cast<int>(std::min<std::int64_t>(kChunk, limit - headFrames_));
    if (head_.size() < static_cast<std::size_t>(2 * (headFrames_ + want)))
      head_.resize(static_cast<std::size_t>(2 * std::min(limit, 2 * (headFrames_ + want))));
    int got = source->Read(head_.data() + 2 * headFrames_, want);
    headFrames_ += got;
    if (got < want) {
      // The whole piece: no decoder.
      head_.resize(static_cast<std::size_t>(2 * headFrames_));
      head_.shrink_to_fit();
      length_ = headFrames_;
      return;
    }
  }
  length_ = source->LengthFrames();
  lengthKnown_ = source->LengthKnown();
  shared_ = std::make_shared<Shared>();
  shared_->source = std::move(source);
  shared_->headFrames = headFrames_;
  shared_->capacity = std::max<std::int64_t>(std::int64_t{kAheadSeconds} * rate, 2 * kChunk);
  shared_->ring.resize(static_cast<std::size_t>(2 * shared_->capacity));
  try {
    decoder_ = std::thread(Decode, shared_);
  } catch (const std::system_error& e) {
    throw MediaError(ErrorKind::kUnknown, std::string("WAV decoder: ") + e.what());
  }
}

// The decoder does not outlive its work by much: told to quit, it ends at
// once, or when the read it waits in returns; the last of it and the stream
// to let go of the shared state frees the source.
WaveStream::~WaveStream() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mu);
    shared_->quit = true;
  }
  shared_->wake.notify_all();
  decoder_.detach();
}

int WaveStream::Read(float* out, int frames) {
  std::int64_t done = 0;
  if (played_ < headFrames_) {
    done = std::min<std::int64_t>(frames, headFrames_ - played_);
    std::memcpy(out, head_.data() + 2 * played_, static_cast<std::size_t>(2 * done) * sizeof(float));
  }
  if (done < frames && shared_) {
    bool wake;
    {
      std::lock_guard lock(shared_->mu);
      done += shared_->Take(out + 2 * done, frames - done);
      wake = shared_->sleeping && shared_->capacity - shared_->count >= kChunk;
    }
    if (wake) shared_->wake.notify_one();
  }
  played_ += done;
  return static_cast<int>(done);
}

bool WaveStream::Ended() const {
  if (played_ < headFrames_) return false;
  if (!shared_) return true;
  std::lock_guard lock(shared_->mu);
  return shared_->ended && shared_->count == 0;
}

// The ring empties at once; the decoder, at its next step, drops what it
// was reading and decodes again from the end of the head.
void WaveStream::Rewind() {
  if (played_ == 0) return;
  Seek(0);
}

void WaveStream::Seek(std::int64_t frame) {
  played_ = std::clamp<std::int64_t>(frame, 0, shared_ ? std::max(length_, headFrames_) : headFrames_);
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mu);
    ++shared_->generation;
    shared_->start = std::max(played_, headFrames_);
    shared_->first = shared_->count = 0;
    shared_->ended = false;
  }
  shared_->wake.notify_one();
}

// The decoder's loop: fills the ring a chunk at a time while there is room.
// After a rewind (or a seek into the head) the source returns to its start
// and the head's frames are decoded again and dropped, so that the ring
// goes on exactly where the head ends, resampler state included; after a
// seek beyond the head the source is positioned at that frame.
void WaveStream::Decode(std::shared_ptr<Shared> s) {
  std::vector<float> block(2 * kChunk);
  std::uint64_t generation = 0;  // the rewind the source is positioned for
  std::int64_t skip = 0;         // head frames still to drop
  std::int64_t from = 0;         // where the source goes at the next read
  bool rewind = false;
  std::unique_lock lock(s->mu);
  for (;;) {
    s->sleeping = true;
    s->wake.wait(lock, [&] {
      return s->quit || s->generation != generation ||
             (!s->ended && (skip > 0 || s->capacity - s->count >= kChunk));
    });
    s->sleeping = false;
    if (s->quit) break;
    if (s->generation != generation) {
      generation = s->generation;
      rewind = true;
      from = s->start;
      skip = from == s->headFrames ? s->headFrames : 0;
    }
    const int want = static_cast<int>(skip > 0 ? std::min<std::int64_t>(skip, kChunk) : kChunk);
    lock.unlock();
    if (std::exchange(rewind, false)) {
      if (from == s->headFrames)
        s->source->Rewind();
      else
        s->source->Seek(from);
    }
    const int got = s->source->Read(block.data(), want);
    lock.lock();
    if (s->generation != generation) continue;  // read for a position left since
    if (skip > 0) {
      skip -= got;
    } else {
      s->Put(block.data(), got);
    }
    if (got < want) s->ended = true;
  }
}

}  // namespace media
