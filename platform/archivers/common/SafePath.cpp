#include "platform/archivers/common/SafePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace archiver {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         name[1] == ':';
}

// The steps of a name split at "/" and "\", empty steps left out.
std::vector<std::string_view> Steps(std::string_view name) {
  std::vector<std::string_view> steps;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (i > start) steps.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return steps;
}

// Splits a cleaned relative path into its folder part and its last step.
void SplitLast(std::string_view relative, std::string_view* folder, std::string_view* last) {
  auto slash = relative.rfind('/');
  if (slash == std::string_view::npos) {
    *folder = {};
    *last = relative;
  } else {
    *folder = relative.substr(0, slash);
    *last = relative.substr(slash + 1);
  }
}

std::string ErrnoText(std::string_view what, std::string_view path) {
  return std::string(what) + " " + std::string(path) + ": " + std::strerror(errno);
}

}  // namespace

const char* VerdictText(NameVerdict verdict) {
  switch (verdict) {
    case NameVerdict::kOk:
      return "ok";
    case NameVerdict::kEmpty:
      return "empty name";
    case NameVerdict::kAbsolute:
      return "absolute path";
    case NameVerdict::kDrive:
      return "drive letter";
    case NameVerdict::kDotDot:
      return "'..' step";
    case NameVerdict::kTooDeep:
      return "too many folder steps";
    case NameVerdict::kNulByte:
      return "zero byte in name";
  }
  return "?";
}

NameVerdict CleanMemberName(std::string_view name, std::string* relative, uint32_t maxDepth) {
  if (name.empty()) return NameVerdict::kEmpty;
  // "..\0" would pass as a harmless step and then be opened as "..".
  if (name.find('\0') != std::string_view::npos) return NameVerdict::kNulByte;
  if (IsSeparator(name[0])) return NameVerdict::kAbsolute;
  if (HasDrive(name)) return NameVerdict::kDrive;
  std::string out;
  std::size_t count = 0;
  for (std::string_view step : Steps(name)) {
    if (step == ".") continue;
    if (step == "..") return NameVerdict::kDotDot;
    if (!out.empty()) out += '/';
    out.append(step);
    ++count;
  }
  if (count == 0) return NameVerdict::kEmpty;
  if (count - 1 > maxDepth) return NameVerdict::kTooDeep;
  *relative = std::move(out);
  return NameVerdict::kOk;
}

bool LinkStaysInside(std::string_view relative, std::string_view target) {
  if (target.empty() || IsSeparator(target[0]) || HasDrive(target)) return false;
  long depth = static_cast<long>(Steps(relative).size()) - 1;  // folders above the link
  if (depth < 0) depth = 0;
  bool descended = false;
  for (std::string_view step : Steps(target)) {
    if (step == ".") continue;
    if (step == "..") {
      // ".." after a named step could climb out of a folder reached
      // through another link; only leading ".." steps are taken.
      if (descended || --depth < 0) return false;
    } else {
      descended = true;
      ++depth;
    }
  }
  return true;
}

Destination::~Destination() {
  if (rootFd_ >= 0) close(rootFd_);
}

bool Destination::Open(const std::string& folder, std::string* error) {
  std::string path = folder.empty() ? std::string(".") : folder;
  // Create the folder and its missing parents (as "mkdir -p").
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string prefix = path.substr(0, i);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = ErrnoText("cannot create", prefix);
        return false;
      }
    }
  }
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) {
    *error = ErrnoText("cannot find", path);
    return false;
  }
  root_ = resolved;
  if (root_.empty() || root_.back() != '/') root_ += '/';
  if (rootFd_ >= 0) close(rootFd_);
  rootFd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    *error = ErrnoText("cannot open", root_);
    return false;
  }
  return true;
}

std::string Destination::FullPath(std::string_view relative) const { return root_ + std::string(relative); }

int Destination::OpenFolder(std::string_view relativeDir, bool create, OutputResult* result, std::string* error) {
  int fd = dup(rootFd_);
  if (fd < 0) {
    *result = OutputResult::kError;
    *error = ErrnoText("cannot open", root_);
    return -1;
  }
  std::string walked;
  for (std::string_view step : Steps(relativeDir)) {
    std::string name(step);
    walked += name + "/";
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
        *result = OutputResult::kError;
        *error = ErrnoText("cannot create", walked);
        close(fd);
        return -1;
      }
      next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      bool unsafe = errno == ELOOP || errno == ENOTDIR;
      *result = unsafe ? OutputResult::kUnsafe : OutputResult::kError;
      *error = unsafe ? "a link or a file stands on the way: " + walked : ErrnoText("cannot open", walked);
      close(fd);
      return -1;
    }
    close(fd);
    fd = next;
  }
  *result = OutputResult::kOk;
  return fd;
}

OutputResult Destination::MakeFolders(std::string_view relativeDir, std::string* error) {
  OutputResult result;
  int fd = OpenFolder(relativeDir, true, &result, error);
  if (fd >= 0) close(fd);
  return result;
}

OutputResult Destination::Prepare(std::string_view relative, bool overwrite, std::string* error, bool linkMember) {
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  int fd = OpenFolder(folder, true, &result, error);
  if (fd < 0) return result;
  struct stat st;
  std::string name(last);
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode) && linkMember && overwrite) {
      if (unlinkat(fd, name.c_str(), 0) != 0) {
        *error = ErrnoText("cannot replace", relative);
        result = OutputResult::kError;
      }
    } else if (!overwrite) {
      result = OutputResult::kExists;
    } else if (S_ISLNK(st.st_mode)) {
      *error = "an existing link stands at " + std::string(relative);
      result = OutputResult::kUnsafe;
    }
  }
  close(fd);
  return result;
}

OutputResult Destination::CreateFile(std::string_view relative, bool overwrite, int* fd, std::string* error) {
  *fd = -1;
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  int dirFd = OpenFolder(folder, true, &result, error);
  if (dirFd < 0) return result;
  std::string name(last);
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *error = "an existing link stands at " + std::string(relative);
      close(dirFd);
      return OutputResult::kUnsafe;
    }
    if (!overwrite) {
      close(dirFd);
      return OutputResult::kExists;
    }
    if (unlinkat(dirFd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
      *error = ErrnoText("cannot replace", relative);
      close(dirFd);
      return OutputResult::kError;
    }
  }
  *fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (*fd < 0) {
    bool unsafe = errno == ELOOP || errno == EEXIST;
    *error = ErrnoText("cannot create", relative);
    close(dirFd);
    return unsafe ? OutputResult::kUnsafe : OutputResult::kError;
  }
  close(dirFd);
  return OutputResult::kOk;
}

bool Destination::SetTime(std::string_view relative, int64_t mtime) {
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  std::string error;
  int dirFd = OpenFolder(folder, false, &result, &error);
  if (dirFd < 0) return false;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(mtime);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  std::string name(last);
  bool ok = utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
  close(dirFd);
  return ok;
}

}  // namespace archiver
