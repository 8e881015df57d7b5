#include "platform/win/FolderAside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win/Files.h"
#include "platform/win/FolderTree.h"

namespace win {

namespace {

// Deeper trees are judged in place: EmptyFolderTree takes any depth.
constexpr int kDepthJudged = 64;

// Whether EmptyFolderTree would remove the entry `name` of the folder open
// as `parent` entirely, judged without a doubt: a link, a file with its
// owner's write permission, or a folder of the user's that the user may
// write and that holds only such entries. Anything else (or anything that
// cannot be looked at) counts as staying.
bool GoesEntirely(int parent, const std::string& name, int depth) {
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;
  if (!S_ISDIR(st.st_mode)) return (st.st_mode & S_IWUSR) != 0;
  if (depth >= kDepthJudged || st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) != S_IRWXU) return false;
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool goes = true;
  for (const std::string& inner : ListNames(fd)) {
    if (!(goes = GoesEntirely(fd, inner, depth + 1))) break;
  }
  ::close(fd);
  return goes;
}

// The removals still running, shared with their threads (which may outlive
// every caller: kept until the end of the process). The threads are joined
// once none is running, so that none is still ending when the process ends
// (or when FinishFoldersAside has said that all are done).
struct Pending {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;  // under mutex

  // With the lock held and none running: the threads, each past its work,
  // for the caller to join after letting the lock go.
  std::vector<std::thread> TakeEnded() {
    std::vector<std::thread> ended;
    if (running == 0) ended.swap(threads);
    return ended;
  }
};

void JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
}

Pending& ThePending() {
  static auto* pending = new Pending();
  return *pending;
}

void RemoveAside(const std::string& aside, const std::function<bool()>& goOn) {
  EmptyFolderTree(aside, goOn);
  ::rmdir(aside.c_str());
}

}  // namespace

void EmptyFolderTreeAside(const std::string& folder, const std::string& asidePrefix) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<std::string> going;
  for (const std::string& name : ListNames(fd)) {
    if (GoesEntirely(fd, name, 0)) going.push_back(name);
  }
  std::string aside = going.empty() ? std::string() : CreateUniqueDirectory(asidePrefix);
  int asideFd = aside.empty() ? -1 : ::open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool moved = false;
  for (const std::string& name : going) {
    if (asideFd < 0) break;
    // What fails to move (another file system mounted there) is emptied in
    // place below.
    if (::renameat(fd, name.c_str(), asideFd, name.c_str()) == 0) moved = true;
  }
  if (asideFd >= 0) ::close(asideFd);
  ::close(fd);
  EmptyFolderTree(path);
  if (aside.empty()) return;
  if (!moved) {
    ::rmdir(aside.c_str());
    return;
  }
  Pending& pending = ThePending();
  std::vector<std::thread> ended;
  {
    const std::lock_guard<std::mutex> lock(pending.mutex);
    ended = pending.TakeEnded();
  }
  JoinAll(ended);
  try {
    const std::lock_guard<std::mutex> lock(pending.mutex);
    pending.threads.reserve(pending.threads.size() + 1);
    pending.threads.emplace_back([&pending, aside] {
      RemoveAside(aside, [&pending] { return !pending.stop.load(); });
      const std::lock_guard<std::mutex> lock(pending.mutex);
      --pending.running;
      pending.changed.notify_all();
    });
    ++pending.running;
  } catch (const std::exception&) {
    // No thread (or no room to keep one): removed at once.
    RemoveAside(aside, [] { return true; });
  }
}

bool FinishFoldersAside(std::chrono::milliseconds limit) {
  Pending& pending = ThePending();
  std::unique_lock<std::mutex> lock(pending.mutex);
  if (pending.changed.wait_for(lock, limit, [&pending] { return pending.running == 0; })) {
    std::vector<std::thread> ended = pending.TakeEnded();
    lock.unlock();
    JoinAll(ended);
    return true;
  }
  pending.stop = true;
  return false;
}

}  // namespace win
