#include "platform/media/AudioDevice.h"

#include <SDL.h>

#include "platform/media/MediaError.h"

namespace media {
namespace {

// What could not be opened, why (SDL's words) and what SDL offers here.
MediaError NoDevice(const std::string& driver) {
  std::string text = "audio driver " + (driver.empty() ? std::string("(SDL's choice)") : driver) + ": " +
                     SDL_GetError() + "; SDL offers:";
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
    text += std::string(i == 0 ? " " : ", ") + SDL_GetAudioDriver(i);
  return MediaError(ErrorKind::kNoDevice, text);
}

}  // namespace
AudioDevice::~AudioDevice() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Callback(void* self, std::uint8_t* stream, int length) {
  auto* device = static_cast<AudioDevice*>(self);
  device->fill_(device->user_, reinterpret_cast<float*>(stream),
                length / static_cast<int>(2 * sizeof(float)));
}

void AudioDevice::Open(int rate, Fill fill, void* user) {
  if (device_ != 0) return;
  if (!sdlStarted_) {
    // The audio subsystem brings SDL's events, which would otherwise catch
    // SIGINT and SIGTERM for the rest of the run.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!driver_.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver_.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw NoDevice(driver_);
    sdlStarted_ = true;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  fill_ = fill;
  user_ = user;
  want.callback = Callback;
  want.userdata = this;
  // No change allowed: SDL converts to whatever the device really takes.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) throw NoDevice(driver_);
  device_ = device;
  SDL_PauseAudioDevice(device_, 0);
}

}  // namespace media
