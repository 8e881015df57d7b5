// Exclusive messages of a song: the patterns of user and track exclusives
// (with their parameter, channel and checksum codes), the Roland and Yamaha
// parameter commands with the registers they keep per track, and the fixed
// messages of the device commands C0-CF and DC.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace media::rcp {

// (128 - sum mod 128) mod 128: the checksum of Roland exclusive messages.
std::uint8_t RolandChecksum(unsigned sum);

// Builds F0, the pattern's bytes with their codes replaced, and F7 into
// `out`. Pattern codes: 00-7F copied; 80 the first parameter; 81 the second;
// 82 `channel` (the message is dropped when it is negative, a channel that is
// off); 83 restarts the checksum; 84 writes the checksum of everything
// written since the start or the last 83; F7 ends the pattern. Any other byte
// of 80 and above, or a parameter outside 0-127, drops the message: returns
// false and leaves `out` empty.
bool ExpandPattern(std::span<const std::uint8_t> pattern, unsigned gt, unsigned ve, int channel,
                   std::vector<std::uint8_t>& out);

// The registers of the Roland and Yamaha parameter commands, kept per track.
struct DeviceRegisters {
  std::uint8_t rolandDevice = 0x10, rolandModel = 0x16, rolandHigh = 0x00, rolandMid = 0x10;
  std::uint8_t yamahaDevice = 0x10, yamahaModel = 0x4C, yamahaHigh = 0x00, yamahaMid = 0x00;
};

// The message of a device or parameter command (C0-CF except C4, D0-D3,
// DC-DF) into `out`; the commands that only set registers change `regs` and
// write nothing. `channel` is 0-15, or negative when the track's channel is
// off (the commands that need it then write nothing). Returns false when the
// code is none of these.
bool DeviceCommand(std::uint8_t code, unsigned gt, unsigned ve, int channel, DeviceRegisters& regs,
                   std::vector<std::uint8_t>& out);

}  // namespace media::rcp
