/*
 * Loads shared libraries and finds files by name over an ordered list of folders, and keeps a
 * table of the loaded libraries that can be interrupted. A load runs through Open, which picks the
 * file, then Noted, which counts it in the table; FreeLibrary takes the count back before it
 * closes the handle. searchMutex guards the folder list and the test path, and searches work on a
 * copy, so it is not held during disk access or dlopen. interruptMutex guards changes to the
 * table, while the entry pointers are atomics so that InterruptLibraries can read them without it.
 */
#include "platform/win/Module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/win/AppFolders.h"
#include "platform/win/Paths.h"

namespace win {

namespace {

std::mutex searchMutex;
std::vector<std::string> extraFolders;
std::string programFileForTests;  // guarded by searchMutex

// Folds A-Z only, whatever the locale; other bytes, such as those of a multi-byte character, must
// be equal.
bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsFileNotFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The full path of the file called `name` in `folder` (which ends in a
// separator): the exact name when it exists, else the entry whose name
// differs only in ASCII case (the byte-wise smallest, should there be more
// than one); empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return std::string();
  if (IsFileNotFolder(folder + name)) return folder + name;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::string();
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    // readdir gives no fixed order, so keeping the smallest name makes the result repeatable: for
    // "liba.so", "LIBA.so" wins over "Liba.so" because 'I' sorts before 'i'.
    if (!SameNameIgnoringAsciiCase(candidate, name) || (!found.empty() && candidate >= found)) continue;
    // Tested before the name is taken, so a folder whose name matches cannot displace a file.
    if (IsFileNotFolder(folder + entry->d_name)) found = candidate;
  }
  ::closedir(dir);
  return found.empty() ? found : folder + found;
}

// An empty folder stays empty instead of becoming "/", so FindInFolder finds nothing there rather
// than searching the root.
std::string WithDelimiter(std::string folder) {
  if (!folder.empty() && !IsPathDelimiter(folder, folder.size() - 1)) folder += PathDelim;
  return folder;
}

std::vector<std::string> ExtraFolders() {
  std::lock_guard<std::mutex> lock(searchMutex);
  return extraFolders;
}

std::string ExecutableFolder() { return ExtractFilePath(GetModuleFileName(nullptr)); }

bool HasFolderPart(const std::string& name) { return name.find(PathDelim) != std::string::npos; }

// The loaded libraries that can be told to stop (their ArchiverInterrupt
// entry), with the loads of each, in slots a signal handler reads without a
// lock.
using InterruptEntry = void (*)(int);
constexpr int kInterruptSlots = 32;
std::atomic<InterruptEntry> interruptEntries[kInterruptSlots];
HMODULE interruptModules[kInterruptSlots];  // guarded by interruptMutex
int interruptLoads[kInterruptSlots];        // guarded by interruptMutex
std::mutex interruptMutex;

// Hands the module back unchanged, null included, so LoadLibrary can return the result directly. A
// library without the entry takes no slot.
HMODULE Noted(HMODULE module) {
  if (module == nullptr) return module;
  auto entry = reinterpret_cast<InterruptEntry>(::dlsym(module, "ArchiverInterrupt"));
  if (entry == nullptr) return module;
  std::lock_guard<std::mutex> lock(interruptMutex);
  int free = -1;
  for (int i = 0; i < kInterruptSlots; ++i) {
    if (interruptModules[i] == module) {
      ++interruptLoads[i];
      return module;
    }
    // Only remembers the first hole; the scan goes on because the module may already sit in a
    // later slot.
    if (interruptModules[i] == nullptr && free < 0) free = i;
  }
  // With all 32 slots taken the library still loads, but InterruptLibraries does not reach it.
  if (free >= 0) {
    interruptModules[free] = module;
    interruptLoads[free] = 1;
    interruptEntries[free] = entry;
  }
  return module;
}

void Forgotten(HMODULE module) {
  std::lock_guard<std::mutex> lock(interruptMutex);
  for (int i = 0; i < kInterruptSlots; ++i) {
    // Each load needs its own free: after two loads the first free leaves a count of 1 and the
    // slot stays; the second brings it to 0 and clears it.
    if (interruptModules[i] != module || --interruptLoads[i] > 0) continue;
    interruptEntries[i] = nullptr;
    interruptModules[i] = nullptr;
  }
}

HMODULE Open(const std::string& fileName) {
  constexpr int kMode = RTLD_NOW | RTLD_LOCAL;
  if (HasFolderPart(fileName)) return ::dlopen(ExpandFileName(fileName).c_str(), kMode);
  std::vector<std::string> folders = ExtraFolders();
  // Appended after the set folders, which therefore take precedence.
  for (auto& folder : ProgramLibraryFolders(ExecutableFolder())) folders.push_back(std::move(folder));
  for (const auto& folder : folders) {
    const std::string path = FindInFolder(WithDelimiter(folder), fileName);
    if (!path.empty()) {
      // A file that dlopen refuses does not end the search; the next folder is tried.
      if (HMODULE module = ::dlopen(path.c_str(), kMode)) return module;
    }
  }
  return ::dlopen(fileName.c_str(), kMode);
}

}  // namespace

HMODULE LoadLibrary(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  return Noted(Open(fileName));
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  // Must come before dlclose, which may unmap the library and leave the table pointing at code
  // that is gone.
  Forgotten(module);
  return ::dlclose(module) == 0 ? TRUE : FALSE;
}

void InterruptLibraries(bool on) {
  // The slot is read once into `entry`, so the null test and the call use the same pointer even if
  // the slot changes in between.
  for (auto& slot : interruptEntries)
    if (InterruptEntry entry = slot.load()) entry(on ? 1 : 0);
}

void* GetProcAddress(HMODULE module, const std::string& procName) {
  if (module == nullptr) return nullptr;
  return ::dlsym(module, procName.c_str());
}

std::string GetModuleFileName(HMODULE module) {
  if (module == nullptr) {
    {
      std::lock_guard<std::mutex> lock(searchMutex);
      if (!programFileForTests.empty()) return programFileForTests;
    }
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // completely filled buffer may mean a cut path and gives an empty result.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 && static_cast<std::size_t>(n) < sizeof buffer
               ? std::string(buffer, static_cast<std::size_t>(n))
               : std::string();
  }
  link_map* map = nullptr;
  if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return std::string();
  }
  // The main program's own entry has an empty name.
  if (map->l_name[0] == '\0') return GetModuleFileName(nullptr);
  return ExpandFileName(map->l_name);
}

void SetProgramFileForTests(std::string path) {
  std::lock_guard<std::mutex> lock(searchMutex);
  programFileForTests = std::move(path);
}

void SetLibrarySearchFolders(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> lock(searchMutex);
  extraFolders = std::move(folders);
}

std::string SearchPath(const std::string& fileName) {
  if (fileName.empty()) return std::string();
  if (HasFolderPart(fileName)) {
    const std::string full = ExpandFileName(fileName);
    return IsFileNotFolder(full) ? full : std::string();
  }
  std::vector<std::string> folders = ExtraFolders();
  folders.push_back(ExecutableFolder());
  folders.push_back(ExpandFileName("./"));
  if (const char* path = std::getenv("PATH")) {
    const std::string list(path);
    std::size_t start = 0;
    // `<=` lets a trailing colon count as an empty last element: for "/bin:" the second round
    // starts at 5, the size, and adds the current folder.
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      // An empty element of PATH stands for the current folder.
      const std::string folder = list.substr(start, end - start);
      folders.push_back(ExpandFileName(folder.empty() ? "./" : WithDelimiter(folder)));
      start = end + 1;
    }
  }
  for (const auto& folder : folders) {
    std::string found = FindInFolder(WithDelimiter(folder), fileName);
    if (!found.empty()) return found;
  }
  return std::string();
}

}  // namespace win
