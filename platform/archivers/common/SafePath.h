// Safe output paths below a destination folder. Member names are checked
// and cleaned before anything is written, and every folder on the way to an
// output file is opened without following links, so nothing lands outside
// the destination whatever the archive says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  kUnsafe,  // a link or a non-folder stands on the way
  kError,   // the file system refused (full disk, no permission); see errno text
};

// The destination folder of one command. Open() creates it when missing and
// resolves it to a canonical absolute path with no links in it.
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
  // kUnsafe when an existing step is a link or not a folder.
  OutputResult MakeFolders(std::string_view relativeDir, std::string* error);

  // Checks the cleaned path `relative` for writing a member: every existing
  // folder step must be a real folder (no link), the last step must not be a
  // link; with `overwrite` false an existing last step gives kExists. The
  // folders are created. Nothing is opened. When the member is itself a link
  // (`linkMember`) and `overwrite` is true, an existing link at the last step
  // is removed (replacing a link never writes through it).
  OutputResult Prepare(std::string_view relative, bool overwrite, std::string* error, bool linkMember = false);

  // Prepare(), then creates the file for writing (an existing file is
  // removed first when `overwrite`), opened without following links; `fd`
  // receives the descriptor, which the caller closes.
  OutputResult CreateFile(std::string_view relative, bool overwrite, int* fd, std::string* error);

  // Sets the modification (and access) time of the cleaned path, not
  // following a link. False on failure.
  bool SetTime(std::string_view relative, int64_t mtime);

 private:
  // Opens the folder `relativeDir` below the root step by step without
  // following links, creating missing steps when `create`. Returns a
  // descriptor or -1.
  int OpenFolder(std::string_view relativeDir, bool create, OutputResult* result, std::string* error);

  std::string root_;
  int rootFd_ = -1;
};

}  // namespace archiver
