#include "platform/media/Player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/media/Synth.h"

namespace media {

void Player::Load(Piece piece, MidiOutput* output, ResetKind reset) {
  piece_ = std::move(piece);
  reset_ = reset;
  output_ = piece_.kind == PieceKind::kMidi ? output : nullptr;
  playing_ = false;
  if (output_ != nullptr) output_->SetVolume(volume_, false);
  Rewind();
}

Piece Player::Unload() {
  playing_ = false;
  if (output_ != nullptr) output_->SoundsOff();
  output_ = nullptr;
  Piece piece = std::move(piece_);
  piece_ = Piece{};
  pos_ = tail_ = quiet_ = micros_ = offset_ = 0;
  out_ = -1;
  next_ = 0;
  waveDone_ = false;
  chaseAtPlay_ = false;
  return piece;
}

bool Player::Play() {
  if (!Loaded()) return false;
  bool wasPlaying = playing_;
  if (!playing_ && AtEnd()) Rewind();
  if (!playing_ && std::exchange(chaseAtPlay_, false) && output_ != nullptr) Chase(false);
  playing_ = true;
  return wasPlaying;
}

bool Player::Stop() {
  bool wasPlaying = playing_;
  playing_ = false;
  if (output_ != nullptr) {
    output_->Silence();
    chaseAtPlay_ = output_->SilenceResetsControllers();
  }
  return wasPlaying;
}

bool Player::AtEnd() const {
  switch (piece_.kind) {
    case PieceKind::kMidi:
      return !piece_.loop.endless && next_ == piece_.song.events.size() && pos_ >= piece_.endFrame;
    case PieceKind::kWave: return waveDone_;
    case PieceKind::kNone: break;
  }
  return false;
}

std::int64_t Player::Length() const {
  if (piece_.kind == PieceKind::kWave) return std::max(piece_.wave->LengthFrames(), waveDone_ ? pos_ : 0);
  if (piece_.loop.endless) return -1;
  return piece_.endFrame;
}

bool Player::LengthKnown() const {
  if (piece_.kind == PieceKind::kWave) return waveDone_ || piece_.wave->LengthKnown();
  return piece_.kind == PieceKind::kMidi && !piece_.loop.endless;
}

void Player::Seek(std::int64_t frame) {
  switch (piece_.kind) {
    case PieceKind::kNone: return;
    case PieceKind::kWave:
      frame = std::clamp<std::int64_t>(frame, 0, piece_.wave->LengthFrames());
      piece_.wave->Seek(frame);
      pos_ = frame;
      waveDone_ = false;
      return;
    case PieceKind::kMidi: break;
  }
  frame = std::clamp<std::int64_t>(frame, 0, piece_.endFrame);
  pos_ = frame;
  tail_ = quiet_ = 0;
  offset_ = 0;  // a loop without end: within its first pass
  micros_ = std::min(frame * 1000000 / rate_, piece_.song.lengthMicros);
  next_ = piece_.FirstEventAt(frame);
  // What lies before the target is chased, never played: for TakeBack it
  // is out.
  out_ = next_ > 0 ? std::int64_t{Event(next_ - 1).micros} : -1;
  chaseAtPlay_ = false;
  if (output_ == nullptr) return;
  output_->Reset(reset_);
  Chase(true);
}

void Player::Chase(bool sysex) {
  chase_.clear();
  piece_.seek.StateBefore(piece_.song, next_)
      .Messages(piece_.song, piece_.seek.SysExEvents(), micros_, sysex, chase_);
  stateMicros_ = output_->SendState(chase_, piece_.song.sysex.data(), sysex).count();
}

void Player::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  gain_ = static_cast<float>(volume_) / 100.0f;
  if (output_ != nullptr) output_->SetVolume(volume_, true);
}

int Player::LoopsDone() const {
  const UnrolledLoop& loop = piece_.loop;
  if (!loop.active || loop.lengthMicros <= 0) return 0;
  const std::int64_t played = pos_ * 1000000 / rate_;
  if (played < loop.startMicros + loop.lengthMicros) return 0;
  const std::int64_t n = (played - loop.startMicros) / loop.lengthMicros;
  return static_cast<int>(loop.endless ? std::min<std::int64_t>(n, INT32_MAX)
                                       : std::min<std::int64_t>(n, loop.passes));
}

void Player::Repeat() {
  const UnrolledLoop& loop = piece_.loop;
  if (!loop.endless || next_ < piece_.song.events.size()) return;
  next_ = loop.repeatFrom;
  offset_ += loop.lengthMicros;
}

// Back to the first frame. A MIDI piece starts on a freshly reset output, so
// no program, controller or bank-selection style of the last piece remains.
void Player::Rewind() {
  pos_ = 0;
  tail_ = 0;
  quiet_ = 0;
  offset_ = 0;
  micros_ = 0;
  out_ = -1;
  next_ = 0;
  waveDone_ = false;
  chaseAtPlay_ = false;
  if (output_ != nullptr) output_->Reset(reset_);
  if (piece_.kind == PieceKind::kWave) piece_.wave->Rewind();
}

// The piece has played to its end: the sound is cut and the request ends.
void Player::Finish() {
  if (output_ != nullptr) output_->PieceEnded();
  playing_ = false;
}

bool Player::Advance(std::int64_t micros, std::int64_t ahead) {
  if (!playing_ || piece_.kind != PieceKind::kMidi) return false;
  const auto& events = piece_.song.events;
  for (Repeat(); next_ < events.size() && Due(next_) <= micros + ahead; Repeat()) {
    MidiEvent e = Event(next_++);
    e.micros = e.micros + offset_;
    output_->Send(e, piece_.song.sysex.data());
  }
  if (piece_.loop.endless) {
    micros_ = std::max<std::int64_t>(micros, 0);
    pos_ = micros_ * rate_ / 1000000;
    return false;
  }
  micros_ = std::clamp<std::int64_t>(micros, 0, piece_.song.lengthMicros);
  pos_ = micros_ * rate_ / 1000000;
  if (next_ < events.size() || micros < piece_.song.lengthMicros) return false;
  pos_ = piece_.endFrame;
  Finish();
  return true;
}

void Player::TakeBack(std::int64_t micros, std::int64_t out) {
  if (piece_.kind != PieceKind::kMidi) return;
  const auto& events = piece_.song.events;
  // What went out before an earlier Stop stays out.
  out_ = std::max(out_, out);
  auto first = std::upper_bound(events.begin(), events.end(), out_ - offset_,
                                [](std::int64_t t, const MidiEvent& e) { return t < e.micros; });
  std::size_t index = static_cast<std::size_t>(first - events.begin());
  if (offset_ > 0) index = std::max(index, piece_.loop.repeatFrom);
  next_ = std::min(next_, index);
  micros_ = std::max(micros, micros_);
  if (!piece_.loop.endless) micros_ = std::min(micros_, piece_.song.lengthMicros);
  pos_ = micros_ * rate_ / 1000000;
}

std::int64_t Player::NextDueMicros(std::int64_t ahead) const {
  const auto& events = piece_.song.events;
  if (next_ >= events.size() && piece_.loop.endless)
    return Event(piece_.loop.repeatFrom).micros + offset_ + piece_.loop.lengthMicros - ahead;
  return next_ < events.size() ? Due(next_) - ahead : piece_.song.lengthMicros;
}

void Player::Gain(float* frames, int count) const {
  if (gain_ == 1.0f) return;
  for (int i = 0; i < 2 * count; ++i) frames[i] *= gain_;
}

bool Player::Render(float* out, int frames, Synth* synth) {
  int done = 0;
  int budget = kEventsPerBlock;
  const std::int64_t maxTail = std::int64_t{kMaxTailSeconds} * rate_;
  while (done < frames) {
    float* dst = out + 2 * done;
    int left = frames - done;
    if (!playing_) {
      std::memset(dst, 0, static_cast<std::size_t>(left) * 2 * sizeof(float));
      return false;
    }
    if (piece_.kind == PieceKind::kWave) {
      // Frames the decoder has not delivered yet play as silence and do
      // not count: the position is the frames that were heard.
      int got = piece_.wave->Read(dst, left);
      Gain(dst, got);
      pos_ += got;
      done += got;
      bool ended = piece_.wave->Ended();
      if (got == left && !ended) continue;
      std::memset(dst + 2 * got, 0, static_cast<std::size_t>(left - got) * 2 * sizeof(float));
      if (!ended) return false;
      waveDone_ = true;
      Finish();
      return true;
    }
    // Every event due at this frame goes to the synth before the frame is
    // rendered; the run of frames stops at the next event's frame. Events
    // due past this call's share wait for the next call, and the block
    // plays on to its end meanwhile.
    const std::size_t count = piece_.song.events.size();
    Repeat();
    while (next_ < count && FrameOf(next_) <= pos_ && budget > 0) {
      synth->Send(Event(next_++), piece_.song.sysex.data());
      --budget;
      Repeat();
    }
    std::int64_t run;
    bool inTail = false;
    if (next_ < count) {
      run = FrameOf(next_) <= pos_ ? left : FrameOf(next_) - pos_;
    } else if (pos_ < piece_.endFrame) {
      run = piece_.endFrame - pos_;
    } else {
      if (tail_ >= maxTail || quiet_ >= kTailQuietFrames || synth->ActiveVoices() == 0) {
        Finish();
        std::memset(dst, 0, static_cast<std::size_t>(left) * 2 * sizeof(float));
        return true;
      }
      // The tail goes in short runs, each measured, so that it ends soon
      // after the sound has died away.
      run = std::min<std::int64_t>(maxTail - tail_, kTailQuietFrames);
      inTail = true;
    }
    int n = static_cast<int>(std::min<std::int64_t>(run, left));
    synth->Render(dst, n);
    done += n;
    if (inTail) {
      // The tail is measured before the volume: it lasts as long at any.
      tail_ += n;
      float peak = 0;
      for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(dst[i]));
      quiet_ = peak < kTailSilence ? quiet_ + n : 0;
    } else {
      pos_ += n;
    }
    Gain(dst, n);
  }
  return false;
}

}  // namespace media
