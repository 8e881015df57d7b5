/*
 * Searches a list of folders for the sound module, loads it and asks its entry function for the
 * interface. LoadSoundModule puts success or failure into the returned SoundModule, and
 * TheSoundModule keeps one such result for the process. A file that is found but fails ends the
 * search, so later folders are not tried.
 */
#include "platform/media/SoundModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/win/AppFolders.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

namespace media {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string LoaderError() {
  // dlerror clears its message as it returns it, so this must directly follow the failed call.
  const char* error = ::dlerror();
  return error != nullptr ? error : "unknown reason";
}

}  // namespace

SoundModule LoadSoundModule(const std::vector<std::string>& folders) {
  SoundModule module;
  for (const std::string& folder : folders) {
    const std::string path = folder + kSoundModuleFile;
    if (!IsRegularFile(path)) continue;
    module.path = path;
    module.failure = SoundModule::Failure::kBroken;
    // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, and not during a
    // later call into the module.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      module.detail = LoaderError();
      return module;
    }
    auto* entry = reinterpret_cast<SoundModuleEntry*>(::dlsym(handle, kSoundModuleEntry));
    if (entry == nullptr) {
      module.detail = std::string("no entry ") + kSoundModuleEntry + " in it";
    } else if ((module.api = entry(kSoundApiVersion)) == nullptr) {
      module.detail = "it was built for another version of the program";
    } else {
      module.failure = SoundModule::Failure::kNone;
      return module;  // stays loaded: its engines and threads may outlive any caller
    }
    ::dlclose(handle);
    return module;
  }
  module.failure = SoundModule::Failure::kNotFound;
  module.path = kSoundModuleFile;
  for (const std::string& folder : folders)
    module.detail += (module.detail.empty() ? "looked in " : ", ") + folder;
  if (folders.empty()) module.detail = "the program's folder is unknown";
  return module;
}

const SoundModule& TheSoundModule() {
  // A failure is kept as well, so later calls do not search again.
  static const SoundModule module =
      LoadSoundModule(win::ProgramLibraryFolders(win::ExtractFilePath(win::GetModuleFileName(nullptr))));
  return module;
}

}  // namespace media
