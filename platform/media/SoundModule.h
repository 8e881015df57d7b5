// Finding and opening the sound module (EngineApi.h). It is looked for only
// in the program's own library folders, derived from the executable's path:
// beside the executable (the build folder, a portable copy), then in its
// ../lib/orvella (an installed program) — never in the current folder or a
// folder named by the environment.
#pragma once

#include <string>
#include <vector>

#include "platform/media/EngineApi.h"

namespace media {

struct SoundModule {
  enum class Failure { kNone, kNotFound, kBroken };

  const SoundApi* api = nullptr;  // null when it could not be used
  Failure failure = Failure::kNone;
  std::string path;    // the file opened (or that failed to open)
  std::string detail;  // why it failed, in English: the loader's reason, or the folders looked in
};

// Looks for kSoundModuleFile in `folders` (each ending in "/"), in order;
// the first file found is the one opened: it is kBroken when it cannot be
// loaded, lacks the entry or was built for another interface version. A
// module once opened stays loaded for the life of the process.
SoundModule LoadSoundModule(const std::vector<std::string>& folders);

// The program's module, from win::ProgramLibraryFolders of the executable's
// folder: opened at the first call (which waits for it), the same afterwards.
const SoundModule& TheSoundModule();

}  // namespace media
