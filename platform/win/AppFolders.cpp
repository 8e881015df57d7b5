#include "platform/win/AppFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/win/FolderTree.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

namespace win {

namespace {

constexpr const char* kOwnFolder = "orvella";
constexpr const char* kIniName = "orvella.ini";
constexpr const char* kWorkName = "TEST";
// More programs than this at once on one account is not a case to serve.
constexpr int kMaxWorkFolders = 64;

std::string WithDelimiter(std::string folder) {
  if (folder.empty() || !IsPathDelimiter(folder, folder.size() - 1)) folder += PathDelim;
  return folder;
}

// An XDG base directory: the variable when it holds an absolute path, else
// the default below home.
std::string BaseDirectory(const std::string& variable, const std::string& home, const char* fallback) {
  if (IsAbsolutePath(variable)) return WithDelimiter(variable);
  return WithDelimiter(home) + fallback + PathDelim;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; the password entry comes next, and the bare delimiter is the
  // last resort.
  if (home != nullptr && home[0] != '\0') return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    // pw_dir points into the local buffer, so the returned string must copy it here.
    return found->pw_dir;
  }
  return std::string(1, PathDelim);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes `folder` and the folders above it that are missing, each with `mode`.
void MakeFolders(const std::string& folder, mode_t mode) {
  // "/a/b/" makes "/a", then "/a/b"; starting at 1 leaves the root out. An error other than EEXIST
  // ends the work silently.
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !IsPathDelimiter(folder, i)) continue;
    const std::string step = folder.substr(0, i);
    if (::mkdir(step.c_str(), mode) != 0 && errno != EEXIST) return;
  }
}

// The work folders this process holds, by parent folder.
struct HeldFolder {
  std::string path;
  int fd = -1;
};
std::mutex heldMutex;
std::map<std::string, HeldFolder>& Held() {
  static auto* held = new std::map<std::string, HeldFolder>();  // kept until exit
  return *held;
}

// Whether `fd` is still the folder at `path` (not removed and made anew).
bool StillThere(const HeldFolder& held) {
  struct stat open {
  }, named{};
  // The open descriptor still refers to a removed folder, so comparing device and inode shows
  // whether the path now names another one.
  return ::fstat(held.fd, &open) == 0 && ::stat(held.path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The folders beside the work folder in which a dropped archive waited while
// the work folder was emptied (the play list's "<work>.drop-XXXXXX"), left by
// a program that was killed during an unpack. Holding the work folder, this
// process knows no running program uses them.
void RemoveLeftoverDropFolders(const std::string& parent, const std::string& work) {
  const std::string prefix = work.substr(parent.size()) + ".drop-";
  DIR* dir = ::opendir(parent.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) left.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : left) {
    const std::string path = parent + name;
    if (!IsOwnRealFolder(path)) continue;
    EmptyFolderTree(path);
    ::rmdir(path.c_str());
  }
}

}  // namespace

bool IsInstalledLayout(const std::string& programFolder) {
  const std::string folder = WithDelimiter(programFolder);
  if (folder.size() < 5 || folder.compare(folder.size() - 5, 5, "/bin/") != 0) return false;
  return IsFolder(folder + "../share/orvella");
}

ProgramFolders DecideProgramFolders(const FolderInputs& inputs) {
  ProgramFolders folders;
  folders.programFolder = ExtractFilePath(inputs.executable);
  folders.portable = !inputs.installedLayout;
  if (folders.portable) {
    folders.iniFile = ChangeFileExt(inputs.executable, ".ini");
    folders.settingsFolder = folders.programFolder;
    folders.workParent = folders.programFolder;
    return folders;
  }
  folders.settingsFolder = BaseDirectory(inputs.configHome, inputs.home, ".config") + kOwnFolder + PathDelim;
  folders.iniFile = folders.settingsFolder + kIniName;
  folders.workParent = BaseDirectory(inputs.cacheHome, inputs.home, ".cache") + kOwnFolder + PathDelim;
  return folders;
}

const ProgramFolders& TheProgramFolders() {
  static const ProgramFolders folders = [] {
    FolderInputs inputs;
    inputs.executable = GetModuleFileName(nullptr);
    inputs.installedLayout = IsInstalledLayout(ExtractFilePath(inputs.executable));
    inputs.home = HomeFolder();
    inputs.configHome = Variable("XDG_CONFIG_HOME");
    inputs.cacheHome = Variable("XDG_CACHE_HOME");
    return DecideProgramFolders(inputs);
  }();
  return folders;
}

std::string ProgramDataFile(const std::string& programFolder, const std::string& name) {
  std::string beside = programFolder + name;
  if (IsRegularFile(beside)) return beside;
  std::string shared = ExpandFileName(WithDelimiter(programFolder) + "../share/orvella/" + name);
  if (IsRegularFile(shared)) return shared;
  return beside;
}

std::vector<std::string> ProgramLibraryFolders(const std::string& programFolder) {
  // WithDelimiter would turn an empty folder into the bare delimiter, and libraries would be
  // sought there.
  if (programFolder.empty()) return {};
  return {WithDelimiter(programFolder), ExpandFileName(WithDelimiter(programFolder) + "../lib/orvella/")};
}

std::string SettingsFile() {
  const ProgramFolders& folders = TheProgramFolders();
  if (!folders.portable) MakeFolders(folders.settingsFolder, 0700);
  return folders.iniFile;
}

std::string SavedListFile() { return ChangeFileExt(SettingsFile(), ".list"); }

std::string TakeWorkFolder() {
  const ProgramFolders& folders = TheProgramFolders();
  if (folders.portable) return TakeWorkFolderIn(folders.workParent, 0777);
  MakeFolders(folders.workParent, 0700);
  return TakeWorkFolderIn(folders.workParent, 0700);
}

std::string TakeWorkFolderIn(const std::string& parent, unsigned mode) {
  std::lock_guard<std::mutex> lock(heldMutex);
  auto& held = Held();
  if (auto it = held.find(parent); it != held.end()) {
    if (StillThere(it->second)) return it->second.path;
    // Removed (and perhaps made anew) since: take it again.
    ::close(it->second.fd);
    held.erase(it);
  }
  for (int n = 1; n <= kMaxWorkFolders; ++n) {
    std::string path = parent + kWorkName + (n == 1 ? std::string() : "-" + std::to_string(n));
    ::mkdir(path.c_str(), static_cast<mode_t>(mode));
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return path;  // cannot be made: used as it is, as without the lock
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      held[parent] = HeldFolder{path, fd};
      RemoveLeftoverDropFolders(parent, path);
      return path;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return path;  // a file system without locks
  }
  return parent + kWorkName;
}

bool MakeWorkFolderAgain(const std::string& path) {
  const mode_t mode = TheProgramFolders().portable ? 0777 : 0700;
  MakeFolders(path, mode);
  if (!IsFolder(path)) return false;
  std::lock_guard<std::mutex> lock(heldMutex);
  for (auto& [parent, held] : Held()) {
    if (held.path != path || StillThere(held)) continue;
    ::close(held.fd);
    held.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held.fd >= 0) ::flock(held.fd, LOCK_EX | LOCK_NB);
  }
  return true;
}

}  // namespace win
