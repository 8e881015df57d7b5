/*
 * Builds complete exclusive messages, F0 to F7, from patterns and from command codes.
 * ExpandPattern replaces the codes in a pattern while keeping a running sum for its checksum;
 * DeviceCommand fills a fixed layout, or one completed from the caller's registers. A command that
 * sets registers therefore has to run before the one that sends them. Both functions clear `out`
 * first, so an empty `out` afterwards means there is nothing to send.
 */
#include "platform/media/recomposer/RcpSysex.h"

namespace media::rcp {

// The outer remainder matters when the sum is a multiple of 128: 128 - 0 would give 0x80, which is
// no data byte, and it turns that into 0. A sum of 200 gives 128 - 72 = 56.
std::uint8_t RolandChecksum(unsigned sum) { return static_cast<std::uint8_t>((128 - sum % 128) % 128); }

bool ExpandPattern(std::span<const std::uint8_t> pattern, unsigned gt, unsigned ve, int channel,
                   std::vector<std::uint8_t>& out) {
  // `pattern` must not view `out`, which is emptied before the pattern is read.
  out.clear();
  out.push_back(0xF0);
  unsigned sum = 0;
  // Bytes enter the message and the sum together; F0 and F7 are pushed directly and so stay out of
  // the sum.
  auto put = [&](unsigned v) {
    if (v > 0x7F) return false;
    out.push_back(static_cast<std::uint8_t>(v));
    sum += v;
    return true;
  };
  bool ok = true;
  for (std::uint8_t b : pattern) {
    if (b == 0xF7) break;
    if (b < 0x80) {
      ok = put(b);
    } else if (b == 0x80) {
      ok = put(gt);
    } else if (b == 0x81) {
      ok = put(ve);
    } else if (b == 0x82) {
      ok = channel >= 0 && put(static_cast<unsigned>(channel));
    } else if (b == 0x83) {
      sum = 0;
    } else if (b == 0x84) {
      ok = put(RolandChecksum(sum));
    } else {
      ok = false;
    }
    if (!ok) {
      out.clear();
      return false;
    }
  }
  out.push_back(0xF7);
  return true;
}

bool DeviceCommand(std::uint8_t code, unsigned gt, unsigned ve, int channel, DeviceRegisters& regs,
                   std::vector<std::uint8_t>& out) {
  out.clear();
  const std::uint8_t g = gt & 0x7F;
  const std::uint8_t v = ve & 0x7F;
  const std::uint8_t ch = static_cast<std::uint8_t>(channel & 0x0F);
  const std::uint8_t yamahaVoice = static_cast<std::uint8_t>(0x10 | ch);
  // The Yamaha voice and function messages: F0 43 1n sub... F7.
  auto yamaha = [&](std::initializer_list<std::uint8_t> body) {
    // With the channel off, `out` stays empty but the case still returns true, since the code was
    // recognised.
    if (channel < 0) return;
    out = {0xF0, 0x43, yamahaVoice};
    out.insert(out.end(), body);
    out.push_back(0xF7);
  };
  // GT's bit 7 (and above, for 16-bit GT) selects the parameter group.
  const std::uint8_t high = static_cast<std::uint8_t>((gt >> 7) & 0x7F);
  switch (code) {
    // GT 0x85 splits into high 1 and g 5, so C0 sends 09 05 and then v.
    case 0xC0: yamaha({static_cast<std::uint8_t>((0x08 | high) & 0x7F), g, v}); return true;
    case 0xC1: yamaha({static_cast<std::uint8_t>((0x00 | high) & 0x7F), g, v}); return true;
    case 0xC2: yamaha({static_cast<std::uint8_t>((0x04 | high) & 0x7F), g, v}); return true;
    case 0xC3: yamaha({0x11, g, v}); return true;
    case 0xC5:
      // VE is split with its low four bits first: 0xA7 goes out as 07 0A.
      yamaha({0x15, g, static_cast<std::uint8_t>(ve & 0x0F), static_cast<std::uint8_t>((ve >> 4) & 0x7F)});
      return true;
    case 0xC6:
      if (channel >= 0) out = {0xF0, 0x43, 0x75, ch, 0x10, g, v, 0xF7};
      return true;
    case 0xC7: yamaha({0x12, g, v}); return true;
    case 0xC8: yamaha({0x13, g, v}); return true;
    case 0xC9: yamaha({0x10, g, v}); return true;
    case 0xCA: yamaha({0x10, 0x7B, g, v}); return true;
    case 0xCB: yamaha({0x10, 0x7C, g, v}); return true;
    case 0xCC: yamaha({0x1B, g, v}); return true;
    case 0xCD: yamaha({0x18, g, v}); return true;
    case 0xCE: yamaha({0x19, g, v}); return true;
    case 0xCF: yamaha({0x1A, g, v}); return true;
    case 0xDC:
      if (channel >= 0) out = {0xF0, 0x41, 0x32, ch, g, v, 0xF7};
      return true;
    default: break;
  }
  // The parameter commands take GT and VE as data bytes as they are.
  const bool inRange = gt <= 0x7F && ve <= 0x7F;
  // A parameter above 0x7F leaves the registers as they were and `out` empty, still returning
  // true.
  switch (code) {
    case 0xD0:
      if (inRange) regs.yamahaHigh = g, regs.yamahaMid = v;
      return true;
    case 0xD1:
      if (inRange) regs.yamahaDevice = g, regs.yamahaModel = v;
      return true;
    case 0xD2:
      if (inRange)
        out = {0xF0,
               0x43,
               regs.yamahaDevice,
               regs.yamahaModel,
               regs.yamahaHigh,
               regs.yamahaMid,
               g,
               v,
               RolandChecksum(regs.yamahaHigh + regs.yamahaMid + g + v),
               0xF7};
      return true;
    case 0xD3:
      if (inRange)
        out = {0xF0, 0x43, regs.yamahaDevice, regs.yamahaModel, regs.yamahaHigh, regs.yamahaMid, g, v, 0xF7};
      return true;
    case 0xDD:
      if (inRange) regs.rolandHigh = g, regs.rolandMid = v;
      return true;
    case 0xDF:
      if (inRange) regs.rolandDevice = g, regs.rolandModel = v;
      return true;
    // The checksum covers address and data, not device, model or the 12. With the initial
    // registers, GT 05 and VE 40 sum to 00 + 10 + 05 + 40 = 55 hex, giving 80 - 55 = 2B.
    case 0xDE:
      if (inRange)
        out = {0xF0,
               0x41,
               regs.rolandDevice,
               regs.rolandModel,
               0x12,
               regs.rolandHigh,
               regs.rolandMid,
               g,
               v,
               RolandChecksum(regs.rolandHigh + regs.rolandMid + g + v),
               0xF7};
      return true;
    default: return false;
  }
}

}  // namespace media::rcp
