// The sound module as the program opens it: found beside the executable in
// the build folder, its engine and its errors reached through the interface,
// and the ways a module can be missing or unusable.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/media/EngineApi.h"
#include "platform/media/MediaError.h"
#include "platform/media/SoundModule.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using testing::OneNote;
using testing::TempFolder;
namespace fs = std::filesystem;

std::string BuildFolder() { return win::ExtractFilePath(win::GetModuleFileName(nullptr)); }

TEST(SoundModule, TheProgramsModuleIsFoundBesideTheExecutableAndPlays) {
  const SoundModule& module = TheSoundModule();
  ASSERT_NE(module.api, nullptr) << module.detail;
  EXPECT_EQ(module.failure, SoundModule::Failure::kNone);
  EXPECT_EQ(module.path, BuildFolder() + kSoundModuleFile);
  EXPECT_EQ(&TheSoundModule(), &module);

  TempFolder dir;
  auto engine = module.api->NewEngine(nullptr);
  ASSERT_NE(engine, nullptr);
  engine->Open(dir.Write("one.mid", OneNote(0.5)));
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(engine->Kind(), PieceKind::kMidi);
  EXPECT_NEAR(static_cast<double>(engine->Length()) / EngineApi::kSampleRate, 0.5, 0.05);
  EXPECT_FALSE(engine->SoundFontPath().empty());  // the engine found the default font
  // The engine's errors arrive as they were raised inside the module.
  try {
    engine->Open(dir.Path("missing.mid"));
    FAIL() << "no error";
  } catch (const MediaError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::kFileMissing) << e.what();
  }
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_TRUE(module.api->SamePort("ALSA: Synth:port 20:0", "ALSA: Synth:port 24:0"));
  EXPECT_FALSE(module.api->SamePort("ALSA: Synth:port 20:0", "ALSA: Other:port 20:0"));
}

TEST(SoundModule, ItRefusesAProgramOfAnotherInterfaceVersion) {
  ASSERT_NE(TheSoundModule().api, nullptr);
  void* handle = ::dlopen(TheSoundModule().path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto* entry = reinterpret_cast<SoundModuleEntry*>(::dlsym(handle, kSoundModuleEntry));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(kSoundApiVersion), TheSoundModule().api);
  EXPECT_EQ(entry(kSoundApiVersion + 1), nullptr);
  ::dlclose(handle);
}

TEST(SoundModule, MissingAndUnusableModules) {
  TempFolder dir;
  const std::string empty = dir.Path("empty") + "/", garbage = dir.Path("garbage") + "/",
                    noEntry = dir.Path("no-entry") + "/", good = dir.Path("good") + "/";
  for (const auto& folder : {empty, garbage, noEntry, good}) fs::create_directories(folder);
  std::ofstream(garbage + kSoundModuleFile) << "not a shared object";
  // A shared object, but not the module: the C library.
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::dlerror), &libc), 0);
  fs::create_symlink(libc.dli_fname, noEntry + kSoundModuleFile);
  fs::create_symlink(BuildFolder() + kSoundModuleFile, good + kSoundModuleFile);
  fs::create_directories(dir.Path("folder-named-like-it") + "/" + kSoundModuleFile);

  struct Row {
    std::vector<std::string> folders;
    SoundModule::Failure failure;
    std::string path;    // expected path
    std::string detail;  // a part of the detail
  };
  const Row rows[] = {
      {{}, SoundModule::Failure::kNotFound, kSoundModuleFile, "unknown"},
      {{empty}, SoundModule::Failure::kNotFound, kSoundModuleFile, "looked in " + empty},
      {{empty, dir.Path("folder-named-like-it") + "/"},
       SoundModule::Failure::kNotFound,
       kSoundModuleFile,
       ", " + dir.Path("folder-named-like-it")},
      {{garbage}, SoundModule::Failure::kBroken, garbage + kSoundModuleFile, "garbage"},
      {{noEntry}, SoundModule::Failure::kBroken, noEntry + kSoundModuleFile, kSoundModuleEntry},
      // The first one found is the one used, even when a later folder has a good one.
      {{garbage, good}, SoundModule::Failure::kBroken, garbage + kSoundModuleFile, "garbage"},
      {{empty, good}, SoundModule::Failure::kNone, good + kSoundModuleFile, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path + " from " + std::to_string(row.folders.size()) + " folders");
    const SoundModule module = LoadSoundModule(row.folders);
    EXPECT_EQ(module.failure, row.failure);
    EXPECT_EQ(module.api != nullptr, row.failure == SoundModule::Failure::kNone);
    EXPECT_EQ(module.path, row.path);
    EXPECT_NE(module.detail.find(row.detail), std::string::npos) << module.detail;
  }
}

}  // namespace
}  // namespace media
