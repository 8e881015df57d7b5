// The sound output of the program's tests, chosen before the player is made
// (the engine reads ORVELLA_AUDIO_DRIVER when it is created). SDL's dummy
// driver takes the sound in real time, as a sound card does; its disk driver
// with no delay, writing to /dev/null, takes it as fast as it is made, so a
// piece plays through in a fraction of its length. Tests that look at a
// position, or at a piece still playing, against the clock play in real time;
// the others may play at full speed.
#pragma once

#include <cstdlib>

namespace testing_support {

inline void PlayInRealTime() { ::setenv("ORVELLA_AUDIO_DRIVER", "dummy", 1); }

inline void PlayAtFullSpeed() {
  ::setenv("ORVELLA_AUDIO_DRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
}

}  // namespace testing_support
