#include "platform/media/MidiState.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace media {
namespace {

// Controllers that are no plain value of their own: bank select (sent with
// the program), data entry and parameter selection (sent as parameters),
// and the channel mode messages.
bool PlainControl(std::uint8_t n) {
  return n != 0 && n != 32 && n != 6 && n != 38 && (n < 96 || n > 101) && n < 120;
}

// What Reset All Controllers leaves alone: bank select, volume, balance,
// pan, the sound controllers and the effect depths.
bool KeptByResetAll(std::uint8_t n) {
  return n == 0 || n == 32 || n == 7 || n == 39 || n == 8 || n == 40 || n == 10 || n == 42 ||
         (n >= 70 && n <= 79) || (n >= 91 && n <= 95);
}

MidiEvent Message(std::int64_t micros, std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0) {
  MidiEvent e;
  e.micros = micros;
  e.status = status;
  e.data1 = data1;
  e.data2 = data2;
  return e;
}

// What a SysEx message sets, so that of several setting the same only the
// last is sent again: a Roland data set's or Yamaha parameter change's
// address (device, model and address bytes), the universal real-time
// device controls (master volume, balance, ...) by their number; any other
// message by all of its bytes.
std::string_view SysExKey(const std::uint8_t* body, std::size_t size) {
  auto view = [&](std::size_t n) { return std::string_view(reinterpret_cast<const char*>(body), n); };
  if (size >= 7 && body[0] == 0x41 && body[3] == 0x12) return view(7);           // 41 dd mm 12 a a a
  if (size >= 6 && body[0] == 0x43 && (body[1] & 0xF0) == 0x10) return view(6);  // 43 1n mm a a a
  if (size >= 4 && body[0] == 0x7F && body[2] == 0x04) return view(4);           // 7F dd 04 nn
  return view(size);
}

}  // namespace

bool MidiState::IsResetMessage(const std::uint8_t* b, std::size_t n) {
  if (n == 9 && b[0] == 0x41 && b[2] == 0x42 && b[3] == 0x12 && b[4] == 0x40 && b[5] == 0x00 && b[6] == 0x7F)
    return true;  // GS reset (any checksum)
  if (n == 4 && b[0] == 0x7E && b[2] == 0x09 && b[3] >= 0x01 && b[3] <= 0x03) return true;  // GM, GM2 on/off
  return n == 7 && b[0] == 0x43 && (b[1] & 0xF0) == 0x10 && b[2] == 0x4C && b[3] == 0 && b[4] == 0 &&
         b[5] == 0x7E && b[6] == 0;  // XG System On
}

MidiState::Parameter* MidiState::Current(Channel& c) {
  if (c.selected == 0) return nullptr;
  const bool nrpn = c.selected == 2;
  const std::int8_t msb = c.control[nrpn ? 99 : 101];
  const std::int8_t lsb = c.control[nrpn ? 98 : 100];
  if (msb < 0 || lsb < 0 || (msb == 127 && lsb == 127)) return nullptr;  // none, or the null parameter
  const auto key = static_cast<std::uint16_t>((nrpn ? 1u << 14 : 0u) | (unsigned(msb) << 7) | unsigned(lsb));
  auto it = std::lower_bound(c.parameters.begin(), c.parameters.end(), key,
                             [](const Parameter& p, std::uint16_t k) { return p.key < k; });
  if (it == c.parameters.end() || it->key != key) it = c.parameters.insert(it, Parameter{key});
  return &*it;
}

void MidiState::Control(Channel& c, std::uint8_t n, std::uint8_t v) {
  const auto value = static_cast<std::int8_t>(v & 0x7F);
  switch (n) {
    case 6:
    case 38:
      if (Parameter* p = Current(c)) (n == 6 ? p->msb : p->lsb) = value;
      return;
    case 96:  // data increment and decrement step the value's first byte
    case 97:
      if (Parameter* p = Current(c))
        p->msb = static_cast<std::int8_t>(std::clamp(std::max<int>(p->msb, 0) + (n == 96 ? 1 : -1), 0, 127));
      return;
    case 98:
    case 99: c.selected = 2; break;
    case 100:
    case 101: c.selected = 1; break;
    case 121:
      for (int i = 0; i < 128; ++i)
        if (!KeptByResetAll(static_cast<std::uint8_t>(i))) c.control[i] = -1;
      c.selected = 0;
      c.bend = -1;
      c.pressure = -1;
      return;
    case 126:
      c.mode = 126;
      c.monoCount = value;
      return;
    case 127: c.mode = 127; return;
    default:
      if (n >= 120) return;  // sound and notes off, local control, omni: no lasting state here
      break;
  }
  c.control[n] = value;
}

void MidiState::Apply(const MidiSong& song, std::size_t index) { Apply(song, index, song.events[index]); }

void MidiState::Apply(const MidiSong& song, std::size_t index, const MidiEvent& e) {
  end_ = static_cast<std::int64_t>(index) + 1;
  if (e.status == 0xF0) {
    if (IsResetMessage(song.sysex.data() + e.sysexOffset, e.sysexLength)) {
      channels_ = {};
      resetEvent_ = static_cast<std::int64_t>(index);
    }
    return;
  }
  Channel& c = channels_[ChannelOf(e)];
  switch (e.status & 0xF0) {
    case 0xB0: Control(c, e.data1, e.data2); break;
    case 0xC0:
      c.program = static_cast<std::int8_t>(e.data1 & 0x7F);
      c.programBankMsb = c.control[0];
      c.programBankLsb = c.control[32];
      break;
    case 0xD0: c.pressure = static_cast<std::int8_t>(e.data1 & 0x7F); break;
    case 0xE0: c.bend = static_cast<std::int16_t>((e.data1 & 0x7F) | ((e.data2 & 0x7F) << 7)); break;
    default: break;  // notes and key pressure
  }
}

void MidiState::Messages(const MidiSong& song, const std::vector<std::uint32_t>& sysexEvents,
                         std::int64_t micros, bool sysex, std::vector<MidiEvent>& out) const {
  if (sysex) {
    // The SysEx events from the last reset on; of those that set the same,
    // the last, in the order they came.
    auto first = std::lower_bound(sysexEvents.begin(), sysexEvents.end(), resetEvent_,
                                  [](std::uint32_t i, std::int64_t v) { return std::int64_t{i} < v; });
    auto last = std::lower_bound(first, sysexEvents.end(), end_,
                                 [](std::uint32_t i, std::int64_t v) { return std::int64_t{i} < v; });
    std::unordered_set<std::string_view> seen;
    std::vector<std::uint32_t> kept;
    for (auto it = last; it != first;) {
      const MidiEvent& e = song.events[*--it];
      if (seen.insert(SysExKey(song.sysex.data() + e.sysexOffset, e.sysexLength)).second) kept.push_back(*it);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      MidiEvent e = song.events[*it];
      e.micros = micros;
      out.push_back(e);
    }
  }
  for (int channel = 0; channel < kChannels; ++channel) {
    const Channel& c = channels_[channel];
    const int ch = channel & 0x0F;
    const std::size_t first = out.size();
    // Port B's channels get their port once their messages are made.
    struct PortB {
      std::vector<MidiEvent>& out;
      std::size_t first;
      bool b;
      ~PortB() {
        if (b)
          for (std::size_t i = first; i < out.size(); ++i) out[i].port = 1;
      }
    } portB{out, first, channel >= 16};
    const auto cc = static_cast<std::uint8_t>(0xB0 | ch);
    auto bank = [&](std::int8_t msb, std::int8_t lsb) {
      if (msb >= 0) out.push_back(Message(micros, cc, 0, static_cast<std::uint8_t>(msb)));
      if (lsb >= 0) out.push_back(Message(micros, cc, 32, static_cast<std::uint8_t>(lsb)));
    };
    if (c.program >= 0) {
      bank(c.programBankMsb, c.programBankLsb);
      out.push_back(
          Message(micros, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(c.program)));
    }
    // A bank selected after the program waits for the next program change.
    if (c.program < 0 || c.control[0] != c.programBankMsb || c.control[32] != c.programBankLsb)
      bank(c.control[0], c.control[32]);
    if (c.mode == 126) out.push_back(Message(micros, cc, 126, static_cast<std::uint8_t>(c.monoCount)));
    if (c.mode == 127) out.push_back(Message(micros, cc, 127, 0));
    for (int n = 0; n < 128; ++n)
      if (PlainControl(static_cast<std::uint8_t>(n)) && c.control[n] >= 0)
        out.push_back(
            Message(micros, cc, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(c.control[n])));
    for (const Parameter& p : c.parameters) {
      if (p.msb < 0 && p.lsb < 0) continue;
      const bool nrpn = (p.key >> 14) != 0;
      out.push_back(Message(micros, cc, nrpn ? 99 : 101, static_cast<std::uint8_t>((p.key >> 7) & 0x7F)));
      out.push_back(Message(micros, cc, nrpn ? 98 : 100, static_cast<std::uint8_t>(p.key & 0x7F)));
      if (p.msb >= 0) out.push_back(Message(micros, cc, 6, static_cast<std::uint8_t>(p.msb)));
      if (p.lsb >= 0) out.push_back(Message(micros, cc, 38, static_cast<std::uint8_t>(p.lsb)));
    }
    // The selection as the piece left it: the kind selected last goes last.
    auto select = [&](bool nrpn) {
      const std::uint8_t hi = nrpn ? 99 : 101, lo = nrpn ? 98 : 100;
      if (c.control[hi] >= 0)
        out.push_back(Message(micros, cc, hi, static_cast<std::uint8_t>(c.control[hi])));
      if (c.control[lo] >= 0)
        out.push_back(Message(micros, cc, lo, static_cast<std::uint8_t>(c.control[lo])));
    };
    if (c.selected == 0 && !c.parameters.empty()) {
      // Nothing selected, as after Reset All Controllers: both null.
      for (std::uint8_t n : {99, 98, 101, 100}) out.push_back(Message(micros, cc, n, 127));
    } else if (c.selected != 0) {
      select(c.selected == 1);
      select(c.selected == 2);
    }
    if (c.bend >= 0)
      out.push_back(Message(micros, static_cast<std::uint8_t>(0xE0 | ch),
                            static_cast<std::uint8_t>(c.bend & 0x7F),
                            static_cast<std::uint8_t>(c.bend >> 7)));
    if (c.pressure >= 0)
      out.push_back(
          Message(micros, static_cast<std::uint8_t>(0xD0 | ch), static_cast<std::uint8_t>(c.pressure)));
  }
}

}  // namespace media
