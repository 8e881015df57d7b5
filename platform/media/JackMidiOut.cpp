#include "platform/media/JackMidiOut.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/media/MediaError.h"

namespace media {
namespace {

// Room for a few seconds of dense MIDI, far more than is ever sent ahead.
constexpr std::size_t kRingBytes = 256 * 1024;
// The all-off and reset messages: a round of all-off messages takes 64
// messages of 27 bytes with their headers.
constexpr std::size_t kKeptRingBytes = 64 * 1024;
// How long a sender waits for room in a full ring (a stalled server) before
// the message is given up, so that the engine's lock is not held for long.
constexpr std::chrono::milliseconds kFullWait{100};

std::int64_t Micros(JackMidiOut::Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

JackMidiOut::JackMidiOut(const std::string& port) : input_(port) {
  jack_status_t status;
  client_ = jack_client_open("Orvella", JackNoStartServer, &status);
  if (client_ == nullptr) throw MediaError(ErrorKind::kNoDevice, "no JACK server for " + port);
  auto fail = [&](const std::string& why) {
    Close();
    throw MediaError(ErrorKind::kNoDevice, port + ": " + why);
  };
  jack_port_t* input = jack_port_by_name(client_, port.c_str());
  if (input == nullptr) fail("no such JACK port");
  if ((jack_port_flags(input) & JackPortIsInput) == 0 ||
      std::strcmp(jack_port_type(input), JACK_DEFAULT_MIDI_TYPE) != 0)
    fail("not a MIDI input");
  out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  ring_ = jack_ringbuffer_create(kRingBytes);
  kept_ = jack_ringbuffer_create(kKeptRingBytes);
  if (out_ == nullptr || ring_ == nullptr || kept_ == nullptr) fail("cannot make a MIDI output");
  jack_ringbuffer_mlock(ring_);
  jack_ringbuffer_mlock(kept_);

  // Both clocks count microseconds of the same monotonic time, as a rule;
  // their difference is taken once, from the closest of a few readings.
  std::int64_t closest = INT64_MAX;
  for (int i = 0; i < 8; ++i) {
    auto before = Clock::now();
    auto jack = static_cast<std::int64_t>(jack_get_time());
    auto after = Clock::now();
    if (Micros(after - before) < closest) {
      closest = Micros(after - before);
      clockOffset_ = jack - Micros((before + (after - before) / 2).time_since_epoch());
    }
  }
  latency_ = static_cast<std::int64_t>(1e6 * jack_get_buffer_size(client_) / jack_get_sample_rate(client_));

  jack_on_shutdown(
      client_, [](void* self) { static_cast<JackMidiOut*>(self)->gone_ = true; }, this);
  jack_set_process_callback(client_, Process, this);
  jack_set_buffer_size_callback(client_, BufferSize, this);
  if (jack_activate(client_) != 0) fail("cannot start the JACK client");
  int connected = jack_connect(client_, jack_port_name(out_), port.c_str());
  if (connected != 0 && connected != EEXIST) fail("cannot connect");
}

JackMidiOut::~JackMidiOut() {
  Flush(std::chrono::milliseconds(500));
  Close();
}

// A client whose server has ended is not closed here: libjack frees every
// such client of the process by itself when the process next opens a client
// (any client: a new port, the listing of ports), so by now it may be gone,
// and its memory may even hold that newer client. It is left to libjack;
// until the process opens another client it stays allocated, and nothing
// here calls into it again.
void JackMidiOut::Close() {
  if (client_ != nullptr && !gone_) jack_client_close(client_);
  client_ = nullptr;
  if (ring_ != nullptr) jack_ringbuffer_free(ring_);
  ring_ = nullptr;
  if (kept_ != nullptr) jack_ringbuffer_free(kept_);
  kept_ = nullptr;
}

int JackMidiOut::BufferSize(jack_nframes_t frames, void* self) {
  auto* out = static_cast<JackMidiOut*>(self);
  out->latency_ = static_cast<std::int64_t>(1e6 * frames / jack_get_sample_rate(out->client_));
  return 0;
}

void JackMidiOut::Send(const std::uint8_t* bytes, std::size_t size, Clock::time_point due) {
  Queue(ring_, bytes, size, std::max<std::int64_t>(1, Micros(due.time_since_epoch()) + clockOffset_));
}

void JackMidiOut::SendNow(const std::uint8_t* bytes, std::size_t size) { Queue(ring_, bytes, size, 0); }

void JackMidiOut::SendKept(const std::uint8_t* bytes, std::size_t size, std::chrono::microseconds hold) {
  Queue(kept_, bytes, size, 0, std::max<std::int64_t>(0, hold.count()));
}

void JackMidiOut::Queue(jack_ringbuffer_t* ring, const std::uint8_t* bytes, std::size_t size,
                        std::int64_t due, std::int64_t hold) {
  const std::size_t need = sizeof(Header) + size;
  if (size == 0 || need > (ring == kept_ ? kKeptRingBytes : kRingBytes) - 1) return;
  if (jack_ringbuffer_write_space(ring) < need) {
    // No cycle has run since a message was last given up for want of room:
    // the server is stalled, and this one is given up at once too, so that
    // a round of messages does not hold the sender for a wait each.
    if (gone_ || (stalled_ && cycles_.load() == stalledCycles_)) return;
    auto until = Clock::now() + kFullWait;
    while (jack_ringbuffer_write_space(ring) < need) {
      if (gone_) return;
      if (Clock::now() > until) {
        stalled_ = true;
        stalledCycles_ = cycles_.load();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (ring == ring_) stalled_ = false;
  Header h{due, ++order_, generation_.load(), static_cast<std::uint32_t>(size), hold};
  // The body first is not possible in a ring; the callback takes a message
  // only once its body is there too.
  jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&h), sizeof h);
  jack_ringbuffer_write(ring, reinterpret_cast<const char*>(bytes), size);
}

bool JackMidiOut::Peek(jack_ringbuffer_t* ring, Header& h) {
  if (jack_ringbuffer_read_space(ring) < sizeof h) return false;
  jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&h), sizeof h);
  if (jack_ringbuffer_read_space(ring) < sizeof h + h.size) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

void JackMidiOut::Drop() { generation_.fetch_add(1); }

bool JackMidiOut::Flush(std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  while (jack_ringbuffer_read_space(ring_) > 0 || jack_ringbuffer_read_space(kept_) > 0) {
    if (gone_ || Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The cycle that took the last message, and the one after it, complete.
  const std::uint64_t seen = cycles_.load();
  while (cycles_.load() < seen + 2) {
    if (gone_ || Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::optional<JackMidiOut::Clock::time_point> JackMidiOut::LastOut() const {
  const std::int64_t due = lastOut_.load();
  if (due == 0) return std::nullopt;
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(due - clockOffset_)));
}

bool JackMidiOut::InputThere() const {
  return !gone_ && jack_port_by_name(client_, input_.c_str()) != nullptr;
}

bool JackMidiOut::Connected() const { return !gone_ && jack_port_connected_to(out_, input_.c_str()) != 0; }

// On JACK's thread, once a cycle: the messages due within this cycle (after
// the latency) are written at their frames, in the order they were queued;
// the first one due later ends the cycle's work. Messages of a dropped
// generation are thrown away on the way.
int JackMidiOut::Process(jack_nframes_t frames, void* self) {
  auto* out = static_cast<JackMidiOut*>(self);
  void* buffer = jack_port_get_buffer(out->out_, frames);
  jack_midi_clear_buffer(buffer);

  jack_nframes_t firstFrame;
  jack_time_t start, next;
  float periodMicros;
  if (jack_get_cycle_times(out->client_, &firstFrame, &start, &next, &periodMicros) != 0 || next <= start) {
    start = jack_get_time();
    next = start + static_cast<jack_time_t>(out->latency_.load());
  }
  const auto cycleStart = static_cast<std::int64_t>(start);
  const auto cycleEnd = static_cast<std::int64_t>(next);
  const std::int64_t latency = out->latency_.load(std::memory_order_relaxed);

  jack_nframes_t last = 0;  // frames are never earlier than the one before
  bool wrote = false;
  for (;;) {
    // The next message in the order they were queued: the kept ring's
    // first, or the other's, whichever was queued first. A message of the
    // other ring still on its way in (its body not there yet) was queued
    // after every whole one.
    Header h, kept;
    const bool haveMain = Peek(out->ring_, h);
    const bool haveKept = Peek(out->kept_, kept);
    if (!haveMain && !haveKept) break;
    jack_ringbuffer_t* ring = out->ring_;
    if (haveKept && (!haveMain || kept.order < h.order)) {
      h = kept;
      ring = out->kept_;
    } else if (h.generation != out->generation_.load()) {
      jack_ringbuffer_read_advance(ring, sizeof h + h.size);
      continue;
    }
    jack_nframes_t frame = last;
    if (h.due != 0) {
      const std::int64_t at = h.due + latency;
      if (at >= cycleEnd) break;
      if (at > cycleStart) {
        auto f = static_cast<jack_nframes_t>((at - cycleStart) * frames / (cycleEnd - cycleStart));
        frame = std::clamp(f, last, frames - 1);
      }
    }
    // After a reset, the first frame whose time is not before the hold's end.
    if (h.generation == out->holdGeneration_ && out->holdUntil_ > cycleStart) {
      if (out->holdUntil_ >= cycleEnd) break;
      const std::int64_t span = cycleEnd - cycleStart;
      const std::int64_t f = ((out->holdUntil_ - cycleStart) * frames + span - 1) / span;
      if (f >= static_cast<std::int64_t>(frames)) break;
      frame = std::max(frame, static_cast<jack_nframes_t>(f));
    }
    // The port's buffer holds one cycle's messages; what does not fit waits
    // for the next cycle, and a message larger than an empty buffer never
    // fits and is given up.
    if (h.size > jack_midi_max_event_size(buffer)) {
      if (wrote) break;
      jack_ringbuffer_read_advance(ring, sizeof h + h.size);
      continue;
    }
    jack_midi_data_t* data = jack_midi_event_reserve(buffer, frame, h.size);
    if (data == nullptr) break;
    jack_ringbuffer_read_advance(ring, sizeof h);
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(data), h.size);
    if (h.due != 0) out->lastOut_.store(h.due, std::memory_order_relaxed);
    if (h.hold > 0) {
      // One microsecond more, so that a reader rounding the frame times down
      // still finds the whole hold between the two.
      out->holdUntil_ =
          cycleStart + static_cast<std::int64_t>(frame) * (cycleEnd - cycleStart) / frames + h.hold + 1;
      out->holdGeneration_ = h.generation;
    }
    last = frame;
    wrote = true;
  }
  out->cycles_.fetch_add(1);
  return 0;
}

}  // namespace media
