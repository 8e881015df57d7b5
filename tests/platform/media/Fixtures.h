// Small files for the media tests, written into a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/MidiEvent.h"
#include "platform/media/SmfWriter.h"
#include "tests/support/TempFolder.h"

namespace media::testing {

inline const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using testing_support::TempFolder;

// One note of `seconds` on channel 0 (piano) at 120 beats per minute with
// 480 ticks per quarter: a second is 960 ticks.
inline std::vector<std::uint8_t> OneNote(double seconds, std::uint8_t note = 60) {
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0x90, note, 100});
  t.Event(static_cast<std::uint32_t>(seconds * 960), {0x80, note, 0}).End();
  return WriteSmf(0, 480, {t});
}

// One event in a line, for the messages of tests that compare events.
inline std::string Describe(const MidiEvent& e) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%lld us: %02X %02X %02X port %u sysex %u+%u",
                static_cast<long long>(e.micros), e.status, e.data1, e.data2, static_cast<unsigned>(e.port),
                e.sysexOffset, static_cast<unsigned>(e.sysexLength));
  return buf;
}

}  // namespace media::testing
