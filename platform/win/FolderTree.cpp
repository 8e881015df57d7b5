#include "platform/win/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace win {

std::vector<std::string> ListNames(int fd) {
  std::vector<std::string> names;
  const int copy = ::dup(fd);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

namespace {

// The path as given, without trailing separators (but "/" stays "/"): a
// trailing "/" would make the system follow a link in the last step.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int OpenFolderAt(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// One folder on the way down: its identity (to check the way back up) and
// the names still to handle.
struct Level {
  dev_t dev;
  ino_t ino;
  std::vector<std::string> names;
  std::size_t next = 0;
};

bool Identify(int fd, Level* level) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  level->dev = st.st_dev;
  level->ino = st.st_ino;
  return true;
}

}  // namespace

void EmptyFolderTree(const std::string& folder) {
  EmptyFolderTree(folder, [] { return true; });
}

void EmptyFolderTree(const std::string& folder, const std::function<bool()>& goOn) {
  int fd = ::open(WithoutTrailingSeparators(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Depth first without recursion and with one open handle: each folder is
  // entered by name (never through a link), emptied, and left by its ".."
  // once that is checked to be the folder it was entered from.
  std::vector<Level> stack(1);
  if (!Identify(fd, &stack.back())) {
    ::close(fd);
    return;
  }
  stack.back().names = ListNames(fd);
  while (true) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      if (stack.size() == 1) break;
      const int parent = OpenFolderAt(fd, "..");
      stack.pop_back();
      Level up;
      if (parent < 0 || !Identify(parent, &up) || up.dev != stack.back().dev || up.ino != stack.back().ino) {
        // The tree was moved while it was emptied: stop rather than guess.
        if (parent >= 0) ::close(parent);
        break;
      }
      ::close(fd);
      fd = parent;
      const Level& back = stack.back();
      ::unlinkat(fd, back.names[back.next - 1].c_str(), AT_REMOVEDIR);  // fails when something stayed
      continue;
    }
    if (!goOn()) break;
    const std::string& name = level.names[level.next++];
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      // A file without its owner's write permission is read-only, as
      // DeleteFile takes it; a link goes whatever it points to.
      if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) ::unlinkat(fd, name.c_str(), 0);
      continue;
    }
    if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0) continue;  // already empty
    const int child = OpenFolderAt(fd, name.c_str());
    if (child < 0) continue;
    Level down;
    if (!Identify(child, &down)) {
      ::close(child);
      continue;
    }
    down.names = ListNames(child);
    ::close(fd);
    fd = child;
    stack.push_back(std::move(down));
  }
  ::close(fd);
}

bool EmptyFolderTreeWithin(const std::string& folder, std::chrono::milliseconds limit) {
  // Shared with the thread, which may outlive this call.
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> stop{false};
  };
  auto state = std::make_shared<State>();
  try {
    std::thread([state, folder] {
      EmptyFolderTree(folder, [&state] { return !state->stop.load(); });
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: nothing is emptied
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->finished.wait_for(lock, limit, [&state] { return state->done; })) return true;
  state->stop = true;
  return false;
}

bool IsOwnRealFolder(const std::string& path) {
  struct stat st;
  if (::lstat(WithoutTrailingSeparators(path).c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace win
