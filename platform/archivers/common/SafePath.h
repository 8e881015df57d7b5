// Safe output paths below a destination folder. Member names are checked
// and cleaned before anything is written, and every folder on the way to an
// output file is opened without following links, so nothing lands outside
// the destination whatever the archive says.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace archiver {

// Why a member name was refused.
enum class NameVerdict {
  kOk,
  kEmpty,     // nothing left after cleaning ("", "/", "./")
  kAbsolute,  // starts with "/" or "\"
  kDrive,     // starts with a drive letter and ":" ("C:", "c:\x")
  kDotDot,    // has a ".." step ("/" or "\" separated)
  kTooDeep,   // more folder steps than the budget allows
  kNulByte,   // holds a zero byte, which would end the name on disk early
};

// A short English reason for the log ("absolute path", "'..' step").
const char* VerdictText(NameVerdict verdict);

// Cleans a UTF-8 member name into a relative "/"-joined path: "\" counts as
// a separator, "." steps and empty steps are dropped, a trailing "/" is
// dropped. `maxDepth` is the most folder steps allowed. `relative` is set
// only for kOk.
NameVerdict CleanMemberName(std::string_view name, std::string* relative, uint32_t maxDepth = 64);

// True when a symbolic link stored at the cleaned path `relative` with the
// link text `target` points at something below the destination: `target`
// must be relative, free of drive letters, and its ".." steps must never
// climb above the destination.
bool LinkStaysInside(std::string_view relative, std::string_view target);

// What happened to one output path.
enum class OutputResult {
  kOk,
  kExists,  // an existing file was left alone (no overwrite asked)
  kUnsafe,  // a link or a non-folder stands on the way, or the path is too long
  kError,   // the file system refused (full disk, no permission); see errno text
};

class Destination;

// The largest member gathered in memory before its file is made (see
// MemberFile).
constexpr int64_t kMemberInMemory = int64_t{1} << 20;

// A member file being written, given the member's name by
// Destination::Commit only when the data is whole, so a damaged or cut
// member never replaces a file that was there and never appears under its
// name. A small member (up to kMemberInMemory bytes, appended in order)
// stays in memory until then and is created under its name and written in
// one go; any other is written into a file with no name yet (O_TMPFILE) or
// a temporary name in its folder, and a small one moves there as soon as it
// grows past the bound or leaves a hole.
class MemberFile {
 public:
  MemberFile() = default;
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  ~MemberFile();  // an uncommitted file is removed

  bool IsOpen() const { return fd_ >= 0 || inMemory_; }
  // Writes all of `data` at `offset` (holes stay holes). False with errno
  // set when the file system takes less than all of it.
  bool Write(const void* data, std::size_t size, int64_t offset);
  // Writes at the end of what was written so far.
  bool Append(const void* data, std::size_t size) { return Write(data, size, end_); }
  // The file's length so far (the end of the last write or of a hole set).
  int64_t Length() const { return end_; }
  // Makes the file `length` bytes long (a hole at the end). False with errno.
  bool SetLength(int64_t length);
  // Removes the temporary file (or drops the data held) now.
  void Discard();

 private:
  friend class Destination;
  // Moves data held in memory into a file of its own. False with errno.
  bool ToFile();

  int fd_ = -1;
  Destination* owner_ = nullptr;
  std::string folder_;
  std::string temp_;
  std::string name_;
  int64_t end_ = 0;
  bool inMemory_ = false;  // the data is in bytes_, no file made yet
  std::vector<char> bytes_;
  unsigned mode_ = 0644;
};

// The destination folder of one command. Open() creates it when missing and
// resolves it to a canonical absolute path with no links in it. Everything
// below it is reached relative to descriptors of folders opened step by
// step without following links; each folder is opened (or created) once per
// command and remembered; nothing here removes a folder, so what is
// remembered stays true.
class Destination {
 public:
  Destination() = default;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination();

  // False (and `error` set) when the folder cannot be created or opened.
  bool Open(const std::string& folder, std::string* error);
  // The canonical folder, ending in "/".
  const std::string& Root() const { return root_; }
  // Root() + relative.
  std::string FullPath(std::string_view relative) const;

  // Creates every folder of the cleaned path `relativeDir` below the root.
  // kUnsafe when an existing step is a link or not a folder, or when the
  // path would be longer than the system allows (PATH_MAX, NAME_MAX).
  OutputResult MakeFolders(std::string_view relativeDir, std::string* error);

  // Checks the cleaned path `relative` for a member: every existing folder
  // step must be a real folder (no link), the last step must not be a link
  // and the whole path must fit the system's limits; with `overwrite` false
  // an existing last step gives kExists. The folders are created. Nothing
  // is opened.
  OutputResult Prepare(std::string_view relative, bool overwrite, std::string* error);

  // Prepare(), then readies `file` for the member's data (mode `mode`, less
  // the umask): held in memory when `size`, the member's announced size, is
  // known (not negative) and at most kMemberInMemory; otherwise a new
  // temporary file in the member's folder.
  OutputResult Begin(std::string_view relative, bool overwrite, MemberFile* file, std::string* error,
                     unsigned mode = 0644, int64_t size = -1);
  // Gives the file its modification (and access) time when `mtime` is not
  // null, closes it and gives it the member's name (replacing a file there; a
  // folder of that name stays and gives kUnsafe). kError with `error` set when any of it fails;
  // the temporary file is removed then. Data held in memory goes into a
  // file created under the member's name when the name is free, and is
  // removed again if any write fails; when the name is taken (or cannot be
  // created) it goes the temporary file's way.
  OutputResult Commit(MemberFile* file, const struct timespec* mtime, std::string* error);

  // Makes the symbolic link `relative` -> `target` (checked by the caller)
  // under a temporary name and renames it into place; an existing link or
  // file of that name is replaced when `overwrite`.
  OutputResult MakeLink(std::string_view relative, std::string_view target, bool overwrite,
                        std::string* error);
  // Makes `relative` a hard link to the file `existing` below the root;
  // kUnsafe when `existing` is not a plain file there.
  OutputResult MakeHardLink(std::string_view relative, std::string_view existing, bool overwrite,
                            std::string* error);

  // lstat() of the cleaned path, relative to its folder. False when it
  // does not exist (or a step is no folder).
  bool Stat(std::string_view relative, struct stat* st);
  // Sets the modification (and access) time of the cleaned path, not
  // following a link. False on failure.
  bool SetTime(std::string_view relative, int64_t mtime);
  // Renames the file `from` (an absolute path on the same file system) to
  // the member path `relative`, already checked with Prepare().
  bool MoveInto(const std::string& from, std::string_view relative, std::string* error);

 private:
  // The descriptor of the folder `relativeDir` below the root, opened step
  // by step without following links (creating missing steps when
  // `create`), or -1. The descriptor stays the Destination's.
  int OpenFolder(std::string_view relativeDir, bool create, OutputResult* result, std::string* error);
  // kUnsafe when the member path `relative` would not fit the system's limits.
  OutputResult CheckLength(std::string_view relative, std::string* error) const;
  friend class MemberFile;
  // Removes the temporary file `temp` of the folder `folder`.
  void RemoveTemp(const std::string& folder, const std::string& temp);
  // Opens a new file with no name (or a temporary name) in the folder
  // `dirFd` into `file`. False with errno.
  bool OpenTemp(MemberFile* file, int dirFd);
  // Keeps the larger of `bytes` and the spare buffer for the next member;
  // `bytes` is left empty.
  void TakeBack(std::vector<char>* bytes);
  // Writes a member held in memory into a new file of its name; kExists
  // when the name cannot be created (taken, or refused), to go the
  // temporary file's way.
  OutputResult CreateWhole(MemberFile* file, int dirFd, const struct timespec* mtime, std::string* error);
  // A new temporary name for a member's file.
  std::string TempName();
  // Makes an entry under a fresh temporary name in `dirFd` through `make`
  // (0 on success, else -1 with errno; EEXIST tries another name), then
  // renames it to `name` over what stands there (see RenameOver).
  OutputResult PlaceUnderTempName(int dirFd, const std::string& name, std::string_view relative,
                                  std::string_view verb,
                                  const std::function<int(const std::string& temp)>& make,
                                  std::string* error);

  std::string root_;
  int rootFd_ = -1;
  std::unordered_map<std::string, int> folders_;
  unsigned long counter_ = 0;
  bool tmpfileWorks_ = true;  // the file system takes O_TMPFILE
  std::vector<char> spare_;   // the memory of the last member held, kept for the next
};

}  // namespace archiver
