#include "platform/media/MidiPort.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/media/JackMidiOut.h"
#include "platform/media/MediaError.h"
#include "platform/media/PortTiming.h"

namespace media {
namespace {

constexpr const char* kClientName = "Orvella";

// How far ahead the events of a piece go to a JACK port: far more than the
// timing thread is ever late on a busy machine, and little enough that the
// ring holds it easily. Stop drops what has not gone out.
constexpr std::chrono::milliseconds kJackAhead{100};

struct Api {
  RtMidi::Api api;
  const char* prefix;
};
constexpr Api kApis[] = {{RtMidi::LINUX_ALSA, "ALSA: "}, {RtMidi::UNIX_JACK, "JACK: "}};

// The JACK library reports a missing server on stderr; not having one is
// normal here, so its messages are kept quiet. RtMidi's own warnings (it
// prints them unless a callback takes them) likewise.
void QuietJack() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
  });
}

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// A client of `api`, or null when its system is absent.
std::unique_ptr<RtMidiOut> Client(RtMidi::Api api) {
  QuietJack();
  // Without the sequencer device ALSA and RtMidi would both complain on
  // stderr; there are simply no ALSA ports then.
  if (api == RtMidi::LINUX_ALSA && ::access("/dev/snd/seq", R_OK | W_OK) != 0) return nullptr;
  // RtMidi warns on stderr when no JACK server runs; a client of our own
  // asks first, and quietly.
  if (api == RtMidi::UNIX_JACK) {
    jack_status_t status;
    jack_client_t* probe = jack_client_open(kClientName, JackNoStartServer, &status);
    if (probe == nullptr) return nullptr;
    jack_client_close(probe);
  }
  try {
    auto out = std::make_unique<RtMidiOut>(api, kClientName);
    out->setErrorCallback(IgnoreRtMidiError, nullptr);
    return out;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

std::vector<std::string> Names(RtMidiOut& out) {
  std::vector<std::string> names;
  unsigned count = out.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(out.getPortName(i));
  return names;
}

// An ALSA name without its trailing " client:port" numbers.
std::string WithoutNumbers(const std::string& name) {
  std::size_t space = name.rfind(' ');
  if (space == std::string::npos) return name;
  std::string tail = name.substr(space + 1);
  std::size_t colon = tail.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == tail.size()) return name;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (i != colon && !std::isdigit(static_cast<unsigned char>(tail[i]))) return name;
  return name.substr(0, space);
}

}  // namespace

std::vector<std::string> ListMidiPorts() {
  std::vector<std::string> ports;
  for (const Api& api : kApis) {
    auto out = Client(api.api);
    if (!out) continue;
    for (const std::string& name : Names(*out)) ports.push_back(api.prefix + name);
  }
  return ports;
}

std::vector<std::string> MidiApis() {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  std::vector<std::string> names;
  for (RtMidi::Api api : apis) names.push_back(RtMidi::getApiName(api));
  return names;
}

bool SamePort(const std::string& a, const std::string& b) {
  return a == b || (a.rfind("ALSA: ", 0) == 0 && WithoutNumbers(a) == WithoutNumbers(b));
}

MidiPort::MidiPort(const std::string& name) : name_(name) {
  // A JACK port's name is JACK's own full name of it.
  if (name.rfind(kApis[1].prefix, 0) == 0) {
    QuietJack();
    apiName_ = name.substr(std::strlen(kApis[1].prefix));
    jack_ = std::make_unique<JackMidiOut>(apiName_);
    return;
  }
  for (const Api& api : kApis) {
    if (name.rfind(api.prefix, 0) != 0) continue;
    auto lister = Client(api.api);
    if (!lister) break;
    std::vector<std::string> names = Names(*lister);
    for (unsigned i = 0; i < names.size(); ++i) {
      if (!SamePort(name, api.prefix + names[i])) continue;
      apiName_ = names[i];
      name_ = api.prefix + names[i];
      out_ = std::move(lister);
      try {
        // RtMidi reports a failed connection through the callback only.
        out_->setErrorCallback(
            [](RtMidiError::Type, const std::string& text, void*) { throw RtMidiError(text); }, nullptr);
        out_->openPort(i, "out");
        out_->setErrorCallback(IgnoreRtMidiError, nullptr);
      } catch (const RtMidiError& e) {
        throw MediaError(ErrorKind::kNoDevice, name + ": " + e.getMessage());
      }
      watch_ = Client(api.api);
      return;
    }
    break;
  }
  throw MediaError(ErrorKind::kNoDevice, "no MIDI port " + name);
}

MidiPort::~MidiPort() {
  SoundsOff();
  // A JACK port waits for its messages to go out (JackMidiOut's end).
  if (out_) out_->closePort();
}

std::chrono::microseconds MidiPort::Ahead() const {
  return jack_ ? kJackAhead : std::chrono::microseconds(0);
}

std::optional<std::int64_t> MidiPort::PlayedOut() const {
  if (!jack_) return std::nullopt;
  auto last = jack_->LastOut();
  if (!last) return std::int64_t{-1};
  // The due time went to JACK's clock in whole microseconds; the microsecond
  // lost on the way back is allowed for.
  return std::chrono::duration_cast<std::chrono::microseconds>(*last - start_ + std::chrono::microseconds(1))
      .count();
}

void MidiPort::Raw(std::initializer_list<std::uint8_t> bytes) { Out(bytes.begin(), bytes.size()); }

// At once, after what was sent before it; the all-off messages and the
// reset, so a JACK port never gives them up.
void MidiPort::Out(const std::uint8_t* bytes, std::size_t size) {
  if (jack_)
    jack_->SendKept(bytes, size);
  else
    out_->sendMessage(bytes, size);
}

std::size_t MidiPort::Bytes(const MidiEvent& e, const std::uint8_t* pool) {
  switch (e.status & 0xF0) {
    case 0xC0:
    case 0xD0: buffer_.assign({e.status, e.data1}); break;
    case 0xF0: {
      if (e.sysexLength == 0) return 0;
      buffer_.assign(1, 0xF0);
      buffer_.insert(buffer_.end(), pool + e.sysexOffset, pool + e.sysexOffset + e.sysexLength);
      buffer_.push_back(0xF7);
      // The piece's own master volume (F0 7F dd 04 01 ll mm F7), at our volume.
      if (volume_ != 100 && buffer_.size() == 8 && buffer_[1] == 0x7F && buffer_[3] == 0x04 &&
          buffer_[4] == 0x01) {
        const int value = ((buffer_[5] & 0x7F) | ((buffer_[6] & 0x7F) << 7)) * volume_ / 100;
        buffer_[5] = static_cast<std::uint8_t>(value & 0x7F);
        buffer_[6] = static_cast<std::uint8_t>(value >> 7);
      }
      break;
    }
    default: buffer_.assign({e.status, e.data1, e.data2}); break;
  }
  return buffer_.size();
}

void MidiPort::Send(const MidiEvent& e, const std::uint8_t* pool) {
  if (e.port != 0 && portB_) {
    portB_->Send(e, pool);
    return;
  }
  const std::size_t size = Bytes(e, pool);
  if (size == 0) return;
  if (jack_)
    jack_->Send(buffer_.data(), size, start_ + std::chrono::microseconds(e.micros));
  else
    out_->sendMessage(buffer_.data(), size);
}

std::chrono::microseconds MidiPort::SendState(const std::vector<MidiEvent>& events, const std::uint8_t* pool,
                                              bool afterReset) {
  if (portB_) {
    std::vector<MidiEvent> a, b;
    for (const MidiEvent& e : events) (e.port != 0 ? b : a).push_back(e);
    portB_->sysexGap_ = sysexGap_;
    const auto onB = portB_->SendStateHere(b, pool, afterReset);
    return std::max(onB, SendStateHere(a, pool, afterReset));
  }
  return SendStateHere(events, pool, afterReset);
}

std::chrono::microseconds MidiPort::SendStateHere(const std::vector<MidiEvent>& events,
                                                  const std::uint8_t* pool, bool afterReset) {
  if (!jack_) {
    for (const MidiEvent& e : events)
      if (const std::size_t size = Bytes(e, pool)) Out(buffer_.data(), size);
    return std::chrono::microseconds(0);
  }
  // Each message due when the System Exclusive messages before it have had
  // the wire, from the end of the reset's settle.
  const auto base = std::chrono::steady_clock::now() + (afterReset ? settle_ : std::chrono::microseconds(0));
  std::int64_t wire = 0;
  for (const MidiEvent& e : events) {
    const std::size_t size = Bytes(e, pool);
    if (size == 0) continue;
    jack_->Send(buffer_.data(), size, base + std::chrono::microseconds(wire));
    if (e.status != 0xF0) continue;
    wire += static_cast<std::int64_t>(size) * 1000000 / PortTiming::kWireBytesPerSecond;
    if (size > PortTiming::kLargeSysEx) wire += sysexGap_.count();
  }
  return std::chrono::microseconds(wire);
}

void MidiPort::SetVolume(int percent, bool now) {
  if (portB_) portB_->SetVolume(percent, now);
  const bool changed = percent != volume_;
  volume_ = percent;
  if (now && changed) MasterVolume();
}

void MidiPort::MasterVolume() {
  const int value = volume_ * 0x3FFF / 100;
  Raw({0xF0, 0x7F, 0x7F, 0x04, 0x01, static_cast<std::uint8_t>(value & 0x7F),
       static_cast<std::uint8_t>(value >> 7), 0xF7});
}

void MidiPort::SoundsOff() {
  if (portB_) portB_->SoundsOff();
  SoundsOffHere();
}

void MidiPort::SoundsOffHere() {
  if (jack_) jack_->Drop();
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    const std::uint8_t cc = 0xB0 | ch;
    Raw({cc, 120, 0});  // All Sound Off
    Raw({cc, 123, 0});  // All Notes Off
    Raw({cc, 121, 0});  // Reset All Controllers
    Raw({cc, 64, 0});   // sustain off
  }
}

void MidiPort::PieceEnded() {
  if (portB_) portB_->PieceEnded();
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    const std::uint8_t cc = 0xB0 | ch;
    Raw({cc, 64, 0});
    Raw({cc, 123, 0});
  }
}

void MidiPort::Reset(ResetKind kind) {
  if (portB_) portB_->Reset(kind);
  SoundsOffHere();
  const auto& body = ResetBody(kind);
  if (!body.empty()) {
    buffer_.assign(1, 0xF0);
    buffer_.insert(buffer_.end(), body.begin(), body.end());
    buffer_.push_back(0xF7);
    if (jack_)
      jack_->SendKept(buffer_.data(), buffer_.size(), settle_);
    else
      out_->sendMessage(buffer_.data(), buffer_.size());
  }
  if (volume_ != 100) MasterVolume();
}

bool MidiPort::StillThere() {
  if (jack_) return jack_->InputThere();
  if (!watch_) return false;
  for (const std::string& n : Names(*watch_))
    if (n == apiName_) return true;
  return false;
}

bool MidiPort::Reusable() { return jack_ && jack_->InputThere() && jack_->Connected(); }

}  // namespace media
