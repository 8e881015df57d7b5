#include "platform/media/MidiPort.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/media/MediaError.h"

namespace media {
namespace {

constexpr const char* kClientName = "Orvella";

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
  for (const Api& api : kApis) {
    if (name.rfind(api.prefix, 0) != 0) continue;
    out_ = Client(api.api);
    if (!out_) break;
    std::vector<std::string> names = Names(*out_);
    for (unsigned i = 0; i < names.size(); ++i) {
      if (!SamePort(name, api.prefix + names[i])) continue;
      try {
        // RtMidi reports a failed connection through the callback only.
        out_->setErrorCallback(
            [](RtMidiError::Type, const std::string& text, void*) { throw RtMidiError(text); }, nullptr);
        out_->openPort(i, "out");
        out_->setErrorCallback(IgnoreRtMidiError, nullptr);
      } catch (const RtMidiError& e) {
        throw MediaError(ErrorKind::kNoDevice, name + ": " + e.getMessage());
      }
      apiName_ = names[i];
      name_ = api.prefix + names[i];
      if (api.api == RtMidi::UNIX_JACK) {
        // JACK's port list is read from memory shared with the server and
        // stays as it was when the server ends; a client of our own hears
        // of that end.
        jack_ = std::make_unique<JackWatch>();
        jack_status_t status;
        jack_->client = jack_client_open("Orvella watch", JackNoStartServer, &status);
        if (jack_->client != nullptr) {
          jack_on_shutdown(
              jack_->client, [](void* watch) { static_cast<JackWatch*>(watch)->gone = true; }, jack_.get());
          if (jack_activate(jack_->client) != 0) jack_->gone = true;
          cycle_ = std::chrono::microseconds(static_cast<std::int64_t>(
              1e6 * jack_get_buffer_size(jack_->client) / jack_get_sample_rate(jack_->client)));
        } else {
          jack_->gone = true;
        }
      } else {
        watch_ = Client(api.api);
      }
      return;
    }
    break;
  }
  throw MediaError(ErrorKind::kNoDevice, "no MIDI port " + name);
}

MidiPort::JackWatch::~JackWatch() {
  if (client != nullptr) jack_client_close(client);
}

MidiPort::~MidiPort() {
  SoundsOff();
  // RtMidi hands JACK the messages in the client's next cycles; the port
  // stays until two cycles have passed, so that they are not lost with it.
  if (jack_ != nullptr && !jack_->gone) {
    double cycle =
        static_cast<double>(jack_get_buffer_size(jack_->client)) / jack_get_sample_rate(jack_->client);
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * cycle + 0.002));
  }
  out_->closePort();
}

void MidiPort::Raw(std::initializer_list<std::uint8_t> bytes) { Out(bytes.begin(), bytes.size()); }

// JACK carries a port's MIDI in a buffer of one cycle that holds some eighty
// short messages; RtMidi hands it all it has and drops what does not fit. A
// burst (the all-off messages, a reset) is spread over several cycles.
void MidiPort::Out(const std::uint8_t* bytes, std::size_t size) {
  if (jack_ != nullptr && cycle_.count() > 0) {
    auto now = std::chrono::steady_clock::now();
    if (now - burstStart_ >= cycle_) {
      burstStart_ = now;
      burstBytes_ = 0;
    } else if (burstBytes_ + size + kEventCost > kCycleBudget) {
      std::this_thread::sleep_until(burstStart_ + cycle_ + std::chrono::microseconds(500));
      burstStart_ = std::chrono::steady_clock::now();
      burstBytes_ = 0;
    }
    burstBytes_ += size + kEventCost;
  }
  out_->sendMessage(bytes, size);
}

void MidiPort::Send(const MidiEvent& e, const std::uint8_t* pool) {
  switch (e.status & 0xF0) {
    case 0xC0:
    case 0xD0: Raw({e.status, e.data1}); break;
    case 0xF0:
      if (e.sysexLength == 0) break;
      buffer_.assign(1, 0xF0);
      buffer_.insert(buffer_.end(), pool + e.sysexOffset, pool + e.sysexOffset + e.sysexLength);
      buffer_.push_back(0xF7);
      Out(buffer_.data(), buffer_.size());
      break;
    default: Raw({e.status, e.data1, e.data2}); break;
  }
}

void MidiPort::SoundsOff() {
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    const std::uint8_t cc = 0xB0 | ch;
    Raw({cc, 120, 0});  // All Sound Off
    Raw({cc, 123, 0});  // All Notes Off
    Raw({cc, 121, 0});  // Reset All Controllers
    Raw({cc, 64, 0});   // sustain off
  }
}

void MidiPort::PieceEnded() {
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    const std::uint8_t cc = 0xB0 | ch;
    Raw({cc, 64, 0});
    Raw({cc, 123, 0});
  }
}

void MidiPort::Reset(ResetKind kind) {
  SoundsOff();
  const auto& body = ResetBody(kind);
  if (body.empty()) return;
  buffer_.assign(1, 0xF0);
  buffer_.insert(buffer_.end(), body.begin(), body.end());
  buffer_.push_back(0xF7);
  Out(buffer_.data(), buffer_.size());
}

bool MidiPort::StillThere() {
  if (jack_ != nullptr) return !jack_->gone && jack_port_by_name(jack_->client, apiName_.c_str()) != nullptr;
  if (!watch_) return false;
  for (const std::string& n : Names(*watch_))
    if (n == apiName_) return true;
  return false;
}

}  // namespace media
