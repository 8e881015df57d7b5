// The SDL2 audio stream: 44.1 kHz interleaved stereo floats, pulled by SDL's
// audio thread through a fill function. SDL is started for audio only and
// installs no signal handlers of its own, so that SIGTERM, SIGINT and SIGHUP
// stay with the program.
#pragma once

#include <cstdint>
#include <string>

namespace media {

class AudioDevice {
 public:
  // Called on SDL's audio thread for each buffer of `frames` frames.
  using Fill = void (*)(void* user, float* out, int frames);

  // `driver`: the SDL audio driver; empty for SDL's own choice.
  explicit AudioDevice(std::string driver) : driver_(std::move(driver)) {}
  // Closes the stream, waiting for a running fill to return.
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the stream and starts it, once; later calls do nothing. Raises
  // MediaError kNoDevice.
  void Open(int rate, Fill fill, void* user);
  bool IsOpen() const { return device_ != 0; }

 private:
  static void Callback(void* self, std::uint8_t* stream, int length);

  std::string driver_;
  Fill fill_ = nullptr;
  void* user_ = nullptr;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool sdlStarted_ = false;
};

}  // namespace media
