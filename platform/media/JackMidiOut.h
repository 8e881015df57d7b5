// A MIDI output to one JACK MIDI input, through a JACK client of our own.
//
// Messages are handed over ahead of time, each with the time it is due, and
// wait in a lock-free ring. The client's process callback writes every
// message into the cycle it falls in, at its frame within that cycle, one
// period after it was due: the whole piece is shifted by that constant, and
// the wake-ups of the sending thread no longer shape the timing; only being
// early enough matters. A message handed over too late goes out at the start
// of the next cycle.
//
// The messages that silence or reset the synth (SendKept) wait in a second
// ring of their own and are never given up for want of room, nor dropped:
// a server that stalls while the first ring is full of a piece's notes
// still gets them, in order with the rest, as soon as it runs again. Every
// message carries a number of its order, and the callback takes from both
// rings in that order.
//
// Written directly over libjack because RtMidi's JACK output places every
// message at the start of the next cycle, which rounds each time to a
// period and adds the sending thread's lateness to it.
//
// Not thread-safe for senders: one thread at a time calls Send, SendNow and
// Drop (the engine serialises them); the process callback runs on JACK's
// thread and never waits.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace media {

class JackMidiOut {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens a client of the running server and connects its output to the
  // input `port` (JACK's full name, "client:port"). Raises MediaError
  // kNoDevice when there is no server, no such MIDI input, or no connection.
  explicit JackMidiOut(const std::string& port);
  // Waits (briefly) until what was sent has gone out, then ends the client.
  ~JackMidiOut();
  JackMidiOut(const JackMidiOut&) = delete;
  JackMidiOut& operator=(const JackMidiOut&) = delete;

  // Queues a message due at `due`; it reaches the input Latency() later.
  void Send(const std::uint8_t* bytes, std::size_t size, Clock::time_point due);
  // Queues a message that goes out as soon as the messages before it have.
  void SendNow(const std::uint8_t* bytes, std::size_t size);
  // As SendNow, for the all-off and reset messages: neither Drop nor a full
  // queue of a stalled server gives it up. (Its own ring holds over two
  // thousand, some forty rounds of all-off messages; only past that, with
  // the server still stalled, are they given up as the others are.)
  // With a `hold` (a reset, after which a module needs a moment), nothing
  // queued after it goes out until that long after it has gone out, on
  // JACK's time line, however late it went (a full cycle, a busy server);
  // Drop ends the hold with the messages it held back.
  void SendKept(const std::uint8_t* bytes, std::size_t size,
                std::chrono::microseconds hold = std::chrono::microseconds(0));
  // Drops every queued message that has not gone out yet, but the kept ones.
  void Drop();
  // Waits until every queued message has gone out, at most `limit`; false
  // when some are still queued (a stalled or ended server).
  bool Flush(std::chrono::milliseconds limit);

  // The due time of the last message sent with one (Send) that has gone
  // out; nothing before the first.
  std::optional<Clock::time_point> LastOut() const;

  // One period of the server: the constant by which messages are late.
  std::chrono::microseconds Latency() const { return std::chrono::microseconds(latency_.load()); }
  // Whether the server still runs and the input is there.
  bool InputThere() const;
  // Whether our output is still connected to the input. A connection goes
  // with the input and does not come back with it.
  bool Connected() const;

 private:
  struct Header {
    std::int64_t due;     // JACK's clock in microseconds; 0: at once
    std::uint64_t order;  // the senders' count of messages queued
    std::uint32_t generation;
    std::uint32_t size;
    std::int64_t hold;  // microseconds that what follows waits after it
  };

  static int Process(jack_nframes_t frames, void* self);
  static int BufferSize(jack_nframes_t frames, void* self);
  void Queue(jack_ringbuffer_t* ring, const std::uint8_t* bytes, std::size_t size, std::int64_t due,
             std::int64_t hold = 0);
  // The header of the ring's first message when the whole message is there.
  static bool Peek(jack_ringbuffer_t* ring, Header& h);
  void Close();

  std::string input_;
  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_ringbuffer_t* ring_ = nullptr;
  jack_ringbuffer_t* kept_ = nullptr;  // the messages of SendKept
  std::int64_t clockOffset_ = 0;       // JACK's microseconds less the steady clock's
  std::atomic<std::int64_t> latency_{0};
  std::atomic<std::uint32_t> generation_{0};  // messages of an older one are dropped
  std::atomic<std::uint64_t> cycles_{0};      // process callbacks done
  std::atomic<std::int64_t> lastOut_{0};      // due time of the last timed message out
  // The server has ended: from then on client_ belongs to libjack, which
  // frees it when this process opens its next client.
  std::atomic<bool> gone_{false};
  // The process callback's own: nothing of generation holdGeneration_ goes
  // out before holdUntil_ (JACK's clock, microseconds).
  std::int64_t holdUntil_ = 0;
  std::uint32_t holdGeneration_ = 0;
  // The senders' own: a message was given up for want of room while
  // cycles_ stood at stalledCycles_.
  bool stalled_ = false;
  std::uint64_t stalledCycles_ = 0;
  std::uint64_t order_ = 0;
};

}  // namespace media
