// Small files for the media tests, written into a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/SmfWriter.h"

namespace media::testing {

inline const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A folder of its own for the running test, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("orvella_media_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string file = (path_ / name).string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One note of `seconds` on channel 0 (piano) at 120 beats per minute with
// 480 ticks per quarter: a second is 960 ticks.
inline std::vector<std::uint8_t> OneNote(double seconds, std::uint8_t note = 60) {
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0x90, note, 100});
  t.Event(static_cast<std::uint32_t>(seconds * 960), {0x80, note, 0}).End();
  return WriteSmf(0, 480, {t});
}

}  // namespace media::testing
