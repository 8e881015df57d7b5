/*
 * Cleans member names and creates files, folders and links below one root folder.
 * Destination::Open must come first; after it, paths are reached through folder descriptors opened
 * step by step without following links, and kept in a table for later members. A file goes through
 * Begin, Write and Commit: its data waits in memory, in an unnamed file or under a temporary name,
 * and Commit puts it in place while Discard drops it. A MemberFile works through its Destination,
 * sharing its folder table, its spare buffer and its knowledge of whether unnamed files work.
 */
#include "platform/archivers/common/SafePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace archiver {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// One letter and a colon are enough, with no separator needed, so "c:song" counts as having a
// drive.
bool HasDrive(std::string_view name) {
  return name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         name[1] == ':';
}

// The steps of a name split at "/" and "\", empty steps left out.
std::vector<std::string_view> Steps(std::string_view name) {
  std::vector<std::string_view> steps;
  std::size_t start = 0;
  // The index runs one past the last character so that the end closes a step as a separator does:
  // "a//b\c/" gives "a", "b" and "c".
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
  // "song.mid" has no slash and gives an empty folder part, which OpenFolder takes as the root.
  auto slash = relative.rfind('/');
  if (slash == std::string_view::npos) {
    *folder = {};
    *last = relative;
  } else {
    *folder = relative.substr(0, slash);
    *last = relative.substr(slash + 1);
  }
}

// Reads errno, so it has to be called before any cleanup that could change it.
std::string ErrnoText(std::string_view what, std::string_view path) {
  return std::string(what) + " " + std::string(path) + ": " + std::strerror(errno);
}

// Renames the entry `temp` in `dirFd` to `name`, replacing a link or a file
// there; a folder of that name stays, and the member is refused (kUnsafe).
// `temp` is removed when that fails.
OutputResult RenameOver(int dirFd, const std::string& temp, const std::string& name, std::string_view path,
                        std::string* error) {
  if (renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0) return OutputResult::kOk;
  // errno is examined, and the message made from it, before unlinkat can overwrite it.
  bool folder = errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST;
  *error = folder ? "a folder stands at " + std::string(path) : ErrnoText("cannot write", path);
  unlinkat(dirFd, temp.c_str(), 0);
  return folder ? OutputResult::kUnsafe : OutputResult::kError;
}

}  // namespace

const char* VerdictText(NameVerdict verdict) {
  switch (verdict) {
    case NameVerdict::kOk: return "ok";
    case NameVerdict::kEmpty: return "empty name";
    case NameVerdict::kAbsolute: return "absolute path";
    case NameVerdict::kDrive: return "drive letter";
    case NameVerdict::kDotDot: return "'..' step";
    case NameVerdict::kTooDeep: return "too many folder steps";
    case NameVerdict::kNulByte: return "zero byte in name";
  }
  return "?";
}

// `relative` is written just for kOk. "a\.\b//c" comes out as "a/b/c". A ".." step is refused and
// not resolved, so "a/../b" fails although it would end inside.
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
  // The last step is not a folder, hence count - 1: with maxDepth 2, "a/b/c" passes and "a/b/c/d"
  // is too deep. The test for zero above must stay first, since the unsigned count would wrap.
  if (count - 1 > maxDepth) return NameVerdict::kTooDeep;
  *relative = std::move(out);
  return NameVerdict::kOk;
}

// Works on the text alone and follows the depth step by step. From "a/b/l" the depth starts at 2,
// so "../../x" goes 1, 0, 1 and passes, while a third ".." would give -1 and fail. "x/../y" fails
// because ".." follows a named step.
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

MemberFile::~MemberFile() { Discard(); }

bool MemberFile::Write(const void* data, std::size_t size, int64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  if (inMemory_) {
    // Memory holds one unbroken run from offset 0. A write that leaves a gap, goes back or would
    // pass kMemberInMemory first moves the data into a file, so the size given to Begin is no more
    // than a hint.
    if (offset == end_ && static_cast<int64_t>(size) <= kMemberInMemory - end_) {
      bytes_.insert(bytes_.end(), bytes, bytes + size);
      end_ += static_cast<int64_t>(size);
      return true;
    }
    if (!ToFile()) return false;
  }
  while (size > 0) {
    ssize_t put = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes sets no errno, and callers build their message from it.
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  // A write in the middle of the data must not shorten the recorded length.
  if (offset > end_) end_ = offset;
  return true;
}

bool MemberFile::SetLength(int64_t length) {
  // A length equal to the present one needs no file; any other makes the member leave memory, as
  // cutting and holes are left to ftruncate.
  if (inMemory_ && length == end_) return true;
  if (inMemory_ && !ToFile()) return false;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
  end_ = length;
  return true;
}

bool MemberFile::ToFile() {
  OutputResult result;
  std::string error;
  const int dirFd = owner_->OpenFolder(folder_, false, &result, &error);
  if (dirFd < 0 || !owner_->OpenTemp(this, dirFd)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  // Must be cleared before Write below, which would otherwise put the bytes back into memory. end_
  // starts again at 0 and Write raises it to the old length; the buffer goes back to the owner
  // even when writing fails.
  inMemory_ = false;
  std::vector<char> bytes;
  bytes.swap(bytes_);
  end_ = 0;
  const bool written = bytes.empty() || Write(bytes.data(), bytes.size(), 0);
  owner_->TakeBack(&bytes);
  return written;
}

// May be called repeatedly: a second call finds neither memory nor a descriptor. Commit sets fd_
// to -1 once it takes the descriptor over, so the destructor leaves a committed file alone.
void MemberFile::Discard() {
  if (inMemory_) {
    inMemory_ = false;
    owner_->TakeBack(&bytes_);
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    // A file without a name (temp_ empty) is gone with its descriptor.
    if (owner_ != nullptr && !temp_.empty()) owner_->RemoveTemp(folder_, temp_);
  }
}

// A MemberFile that still holds data calls its owner when discarded, so it has to be destroyed
// before the Destination.
Destination::~Destination() {
  for (auto& [name, fd] : folders_) close(fd);
  if (rootFd_ >= 0) close(rootFd_);
}

bool Destination::Open(const std::string& folder, std::string* error) {
  std::string path = folder.empty() ? std::string(".") : folder;
  // Create the folder and its missing parents (as "mkdir -p").
  for (std::size_t i = 1; i <= path.size(); ++i) {
    // For "/p/q" this makes "/p" and then "/p/q"; starting at 1 avoids an empty prefix for the
    // leading slash. EEXIST is accepted here even for a file, which the O_DIRECTORY open further
    // down turns away.
    if (i == path.size() || path[i] == '/') {
      std::string prefix = path.substr(0, i);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = ErrnoText("cannot create", prefix);
        return false;
      }
    }
  }
  char resolved[PATH_MAX];
  // Links in the destination's own path are followed, once, here. The ban on links applies to the
  // steps below the root.
  if (realpath(path.c_str(), resolved) == nullptr) {
    *error = ErrnoText("cannot find", path);
    return false;
  }
  root_ = resolved;
  if (root_.empty() || root_.back() != '/') root_ += '/';
  for (auto& [name, fd] : folders_) close(fd);
  folders_.clear();
  // An unnamed file is named through its /proc/self/fd link.
  tmpfileWorks_ = access("/proc/self/fd", X_OK) == 0;
  if (rootFd_ >= 0) close(rootFd_);
  rootFd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    *error = ErrnoText("cannot open", root_);
    return false;
  }
  return true;
}

std::string Destination::FullPath(std::string_view relative) const { return root_ + std::string(relative); }

OutputResult Destination::CheckLength(std::string_view relative, std::string* error) const {
  // The whole path must stay below PATH_MAX (with its zero byte), or no
  // program could name it, and no step may pass NAME_MAX.
  bool tooLong = root_.size() + relative.size() >= PATH_MAX;
  for (std::string_view step : Steps(relative)) tooLong = tooLong || step.size() > NAME_MAX;
  if (!tooLong) return OutputResult::kOk;
  *error = "path longer than the system allows";
  return OutputResult::kUnsafe;
}

// With process id 0x1234 and the counter going to 0x1a, the name is ".orvella-1234-1a.part".
std::string Destination::TempName() {
  // Unique within the process; O_EXCL keeps it from meeting anything else.
  static const unsigned long pid = static_cast<unsigned long>(getpid());
  char name[48];
  std::snprintf(name, sizeof name, ".orvella-%lx-%lx.part", pid, ++counter_);
  return name;
}

// The descriptor returned stays the Destination's: callers must not close it, and a later call may
// close it when the table is emptied. On failure the result is -1, with `result` and `error`
// saying why.
int Destination::OpenFolder(std::string_view relativeDir, bool create, OutputResult* result,
                            std::string* error) {
  *result = OutputResult::kOk;
  if (relativeDir.empty()) return rootFd_;
  if (auto found = folders_.find(std::string(relativeDir)); found != folders_.end()) return found->second;
  // A bound on descriptors kept open: past it the remembered folders are
  // closed and opened again when needed.
  if (folders_.size() >= 256) {
    for (auto& [name, fd] : folders_) close(fd);
    folders_.clear();
  }
  // Start from the deepest folder on the way that is already open.
  int fd = rootFd_;
  std::size_t done = 0;
  // Tries ever shorter parents. For "a/b/c" with "a/b" in the table, `done` becomes 4 and just "c"
  // is opened. The test for slash > 0 keeps slash - 1 from wrapping.
  for (std::size_t slash = relativeDir.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = relativeDir.rfind('/', slash - 1)) {
    auto found = folders_.find(std::string(relativeDir.substr(0, slash)));
    if (found != folders_.end()) {
      fd = found->second;
      done = slash + 1;
      break;
    }
  }
  while (done < relativeDir.size()) {
    std::size_t end = relativeDir.find('/', done);
    if (end == std::string_view::npos) end = relativeDir.size();
    std::string name(relativeDir.substr(done, end - done));
    std::string walked(relativeDir.substr(0, end));
    // One step per openat, since O_NOFOLLOW guards the last step of a path and not those before
    // it.
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means that something appeared after the first openat. The second one uses the same
      // flags, so a link or a file there is still turned away.
      if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
        bool tooLong = errno == ENAMETOOLONG;
        *result = tooLong ? OutputResult::kUnsafe : OutputResult::kError;
        *error = ErrnoText("cannot create", walked + "/");
        return -1;
      }
      next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      bool unsafe = errno == ELOOP || errno == ENOTDIR;
      if (unsafe || errno == ENAMETOOLONG) {
        *result = OutputResult::kUnsafe;
        *error = unsafe ? "a link or a file stands on the way: " + walked + "/"
                        : ErrnoText("cannot open", walked + "/");
      } else {
        *result = OutputResult::kError;
        *error = ErrnoText("cannot open", walked + "/");
      }
      return -1;
    }
    // Each folder passed is remembered under its path from the root, so neighbours and deeper
    // folders start from it.
    folders_.emplace(std::move(walked), next);
    fd = next;
    done = end + 1;
  }
  return fd;
}

OutputResult Destination::MakeFolders(std::string_view relativeDir, std::string* error) {
  if (OutputResult length = CheckLength(relativeDir, error); length != OutputResult::kOk) return length;
  OutputResult result;
  OpenFolder(relativeDir, true, &result, error);
  return result;
}

OutputResult Destination::Prepare(std::string_view relative, bool overwrite, std::string* error) {
  if (OutputResult length = CheckLength(relative, error); length != OutputResult::kOk) return length;
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  int fd = OpenFolder(folder, true, &result, error);
  if (fd < 0) return result;
  struct stat st;
  std::string name(last);
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // This test comes before the one for links: without overwriting, whatever stands there is
    // kept, a link included. The folder has been created by now even if the member is then
    // skipped.
    if (!overwrite) return OutputResult::kExists;
    if (S_ISLNK(st.st_mode)) {
      *error = "an existing link stands at " + std::string(relative);
      return OutputResult::kUnsafe;
    }
  }
  return OutputResult::kOk;
}

OutputResult Destination::Begin(std::string_view relative, bool overwrite, MemberFile* file,
                                std::string* error, unsigned mode, int64_t size) {
  // Drops what an earlier Begin left, so that one MemberFile can serve several members.
  file->Discard();
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  if (overwrite && tmpfileWorks_) {
    // What stands at the member's place is looked at when the file is
    // linked there (Commit), which finds it anyway.
    result = CheckLength(relative, error);
  } else {
    result = Prepare(relative, overwrite, error);
  }
  if (result != OutputResult::kOk) return result;
  int dirFd = OpenFolder(folder, true, &result, error);
  if (dirFd < 0) return result;
  file->owner_ = this;
  file->folder_ = std::string(folder);
  file->name_ = std::string(last);
  file->end_ = 0;
  file->temp_.clear();
  file->mode_ = mode;
  // A small member waits in memory for Commit: creating a file under its
  // name then costs less than an unnamed file linked into place.
  if (size >= 0 && size <= kMemberInMemory) {
    // Takes over the buffer kept from an earlier member, so its capacity is used again instead of
    // allocated anew.
    file->bytes_.swap(spare_);
    file->bytes_.clear();
    file->bytes_.reserve(static_cast<std::size_t>(size));
    file->inMemory_ = true;
    return OutputResult::kOk;
  }
  if (OpenTemp(file, dirFd)) return OutputResult::kOk;
  *error = ErrnoText("cannot create", relative);
  return OutputResult::kError;
}

bool Destination::OpenTemp(MemberFile* file, int dirFd) {
  const auto mode = static_cast<mode_t>(file->mode_);
  // A file with no name until it is linked into place: nothing of it is
  // ever seen under any name if the command stops half way. File systems
  // without O_TMPFILE get a temporary name instead.
  if (tmpfileWorks_) {
    int fd = openat(dirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
    if (fd >= 0) {
      file->fd_ = fd;
      return true;
    }
    // These errors mean that the file system has no unnamed files. The flag stays off until the
    // next Open, and Begin then checks the place through Prepare. After other errors the temporary
    // name is tried just for this file.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) tmpfileWorks_ = false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempName();
    int fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      file->fd_ = fd;
      file->temp_ = std::move(temp);
      return true;
    }
    // Another name can help only when the name was taken; any other error ends the attempts and
    // leaves errno for the caller's message.
    if (errno != EEXIST) break;
  }
  return false;
}

void Destination::TakeBack(std::vector<char>* bytes) {
  // The larger of the two buffers is kept for the next member.
  if (bytes->capacity() > spare_.capacity()) spare_.swap(*bytes);
  std::vector<char>().swap(*bytes);
}

OutputResult Destination::CreateWhole(MemberFile* file, int dirFd, const struct timespec* mtime,
                                      std::string* error) {
  // O_EXCL: a name already taken (a file to replace, a link, a folder) is
  // left to the temporary file's way, which replaces or refuses it.
  const int fd = openat(dirFd, file->name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(file->mode_));
  // Any failure to open is reported as kExists, not just a taken name. Commit then tries the
  // temporary file's way, which meets the real error and reports it.
  if (fd < 0) return OutputResult::kExists;
  file->inMemory_ = false;
  const char* bytes = file->bytes_.data();
  std::size_t size = file->bytes_.size();
  int failed = 0;
  while (size > 0 && failed == 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed = put == 0 ? ENOSPC : errno;
    } else {
      bytes += put;
      size -= static_cast<std::size_t>(put);
    }
  }
  TakeBack(&file->bytes_);
  if (failed == 0 && mtime != nullptr) {
    const struct timespec times[2] = {*mtime, *mtime};
    if (futimens(fd, times) != 0) failed = errno;
  }
  // close can bring up a write error that came late, so the member counts as whole only after it.
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed == 0) return OutputResult::kOk;
  // Nothing of a member that could not be written whole stays.
  unlinkat(dirFd, file->name_.c_str(), 0);
  // unlinkat may have changed errno, which ErrnoText reads next.
  errno = failed;
  *error = ErrnoText("cannot write", file->folder_.empty() ? file->name_ : file->folder_ + "/" + file->name_);
  return OutputResult::kError;
}

// A member in memory is tried under its own name first and, if that fails, turned into a file by
// ToFile. An unnamed file is linked to its name, or to a temporary one if the name is taken. What
// has a temporary name is renamed into place at the end.
OutputResult Destination::Commit(MemberFile* file, const struct timespec* mtime, std::string* error) {
  std::string path = file->folder_.empty() ? file->name_ : file->folder_ + "/" + file->name_;
  if (file->inMemory_) {
    OutputResult result;
    const int dirFd = OpenFolder(file->folder_, false, &result, error);
    if (dirFd < 0) {
      file->Discard();
      return result;
    }
    result = CreateWhole(file, dirFd, mtime, error);
    if (result != OutputResult::kExists) return result;
    if (!file->ToFile()) {
      *error = ErrnoText(file->fd_ >= 0 ? "cannot write" : "cannot create", path);
      file->Discard();
      return OutputResult::kError;
    }
  }
  // Reached when the file was never begun, or has already been committed or discarded.
  if (file->fd_ < 0) {
    *error = "cannot write " + path + ": not open";
    return OutputResult::kError;
  }
  bool ok = true;
  if (mtime != nullptr) {
    struct timespec times[2] = {*mtime, *mtime};
    ok = futimens(file->fd_, times) == 0;
  }
  OutputResult result;
  int dirFd = OpenFolder(file->folder_, false, &result, error);
  if (dirFd < 0) {
    file->Discard();
    return result;
  }
  if (ok && file->temp_.empty()) {
    // Give the unnamed file its name; when that name is taken (replacing
    // is allowed, Prepare said so), a temporary name first, then a rename.
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file->fd_);
    // The /proc entry is itself a link, so AT_SYMLINK_FOLLOW is needed to reach the open file.
    // linkat fails with EEXIST rather than replace anything.
    if (linkat(AT_FDCWD, self, dirFd, file->name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      int fd = file->fd_;
      // Cleared before close, so that a later Discard cannot close the number again.
      file->fd_ = -1;
      if (close(fd) == 0) return OutputResult::kOk;
      *error = ErrnoText("cannot write", path);
      unlinkat(dirFd, file->name_.c_str(), 0);
      return OutputResult::kError;
    }
    if (errno != EEXIST) {
      *error = ErrnoText("cannot write", path);
      file->Discard();
      return OutputResult::kError;
    }
    struct stat st;
    if (fstatat(dirFd, file->name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      *error = "an existing link stands at " + path;
      file->Discard();
      return OutputResult::kUnsafe;
    }
    // linkat cannot replace a name but renameat can, so the file gets a spare name first. Once
    // temp_ is set, the failure paths know what to remove.
    for (int attempt = 0; attempt < 100 && file->temp_.empty(); ++attempt) {
      std::string temp = TempName();
      if (linkat(AT_FDCWD, self, dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        file->temp_ = std::move(temp);
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (file->temp_.empty()) {
      *error = ErrnoText("cannot write", path);
      file->Discard();
      return OutputResult::kError;
    }
  }
  int fd = file->fd_;
  file->fd_ = -1;
  // A failed futimens or close both end here as not ok: the temporary name is removed and whatever
  // stood at the member's place stays untouched.
  if (close(fd) != 0) ok = false;
  if (!ok) {
    *error = ErrnoText("cannot write", path);
    if (!file->temp_.empty()) unlinkat(dirFd, file->temp_.c_str(), 0);
    return OutputResult::kError;
  }
  result = RenameOver(dirFd, file->temp_, file->name_, path, error);
  return result;
}

void Destination::RemoveTemp(const std::string& folder, const std::string& temp) {
  OutputResult result;
  std::string error;
  // The folder is not created if it has gone, since that would bring it back just to delete from
  // it.
  int dirFd = OpenFolder(folder, false, &result, &error);
  if (dirFd >= 0) unlinkat(dirFd, temp.c_str(), 0);
}

// `make` must return 0 or set errno. Links cannot be created over an existing name, so they are
// made under a spare name and renamed, which replaces the old entry in one step.
OutputResult Destination::PlaceUnderTempName(int dirFd, const std::string& name, std::string_view relative,
                                             std::string_view verb,
                                             const std::function<int(const std::string& temp)>& make,
                                             std::string* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempName();
    if (make(temp) == 0) return RenameOver(dirFd, temp, name, relative, error);
    if (errno != EEXIST) break;
  }
  *error = ErrnoText(verb, relative);
  return OutputResult::kError;
}

OutputResult Destination::MakeLink(std::string_view relative, std::string_view target, bool overwrite,
                                   std::string* error) {
  if (OutputResult length = CheckLength(relative, error); length != OutputResult::kOk) return length;
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  int dirFd = OpenFolder(folder, true, &result, error);
  if (dirFd < 0) return result;
  std::string name(last);
  struct stat st;
  // With overwriting there is no look at the place: the rename replaces a link standing there,
  // whereas Commit refuses one. `target` is stored as given, so the caller checks it with
  // LinkStaysInside beforehand.
  if (!overwrite && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return OutputResult::kExists;
  std::string text(target);
  return PlaceUnderTempName(
      dirFd, name, relative, "cannot create link",
      [&](const std::string& temp) { return symlinkat(text.c_str(), dirFd, temp.c_str()); }, error);
}

OutputResult Destination::MakeHardLink(std::string_view relative, std::string_view existing, bool overwrite,
                                       std::string* error) {
  if (OutputResult length = CheckLength(relative, error); length != OutputResult::kOk) return length;
  std::string_view fromFolder, fromLast;
  SplitLast(existing, &fromFolder, &fromLast);
  OutputResult result;
  int fromFd = OpenFolder(fromFolder, false, &result, error);
  struct stat st;
  std::string fromName(fromLast);
  // The target must already be a regular file below the root. AT_SYMLINK_NOFOLLOW makes a link
  // there fail the test instead of standing for what it points to.
  if (fromFd < 0 || fstatat(fromFd, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    *error = "hard link to " + std::string(existing) + ", which is not an extracted file";
    return OutputResult::kUnsafe;
  }
  // Both descriptors must stay open together: keep the source's own.
  int source = dup(fromFd);
  if (source < 0) {
    *error = ErrnoText("cannot open", existing);
    return OutputResult::kError;
  }
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  int dirFd = OpenFolder(folder, true, &result, error);
  std::string name(last);
  if (dirFd >= 0 && !overwrite && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    result = OutputResult::kExists;
  if (dirFd >= 0 && result == OutputResult::kOk) {
    result = PlaceUnderTempName(
        dirFd, name, relative, "cannot link",
        [&](const std::string& temp) { return linkat(source, fromName.c_str(), dirFd, temp.c_str(), 0); },
        error);
  }
  close(source);
  return result;
}

// Gives a link's own data, not its target's. False covers both a missing entry and a folder that
// could not be opened; no folder is created.
bool Destination::Stat(std::string_view relative, struct stat* st) {
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  std::string error;
  int dirFd = OpenFolder(folder, false, &result, &error);
  if (dirFd < 0) return false;
  std::string name(last);
  return fstatat(dirFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Works for files, folders and links alike, as the entry is named from its parent folder. Access
// and modification time both get whole seconds, and a link's target is left alone.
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
  return utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Destination::MoveInto(const std::string& from, std::string_view relative, std::string* error) {
  std::string_view folder, last;
  SplitLast(relative, &folder, &last);
  OutputResult result;
  int dirFd = OpenFolder(folder, true, &result, error);
  if (dirFd < 0) return false;
  std::string name(last);
  // A rename cannot cross file systems, so `from` has to lie on the destination's; when it fails,
  // `from` stays where it was.
  if (renameat(AT_FDCWD, from.c_str(), dirFd, name.c_str()) != 0) {
    *error = ErrnoText("cannot write", relative);
    return false;
  }
  return true;
}

}  // namespace archiver
