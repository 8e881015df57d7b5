// Helpers for the tests of the LZH and ARJ libraries: loading a library from
// the program's folder as the program does, throw-away folders with a victim
// beside the destination, and snapshots of folder trees to compare.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/archivers/ArchiverApi.h"
#include "tests/support/TempFolder.h"

namespace archtest {

// The folder of the running executable, with a trailing "/" (the build
// folder, where the libraries lie).
std::string AppDir();

// The fixtures folder with a trailing "/".
std::string Fixtures();

// A library loaded by file name from AppDir(), with its entries.
class Library {
 public:
  Library(const std::string& fileName, const std::string& prefix);
  ~Library();
  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

  ARCHIVER_COMMAND_PROC command = nullptr;
  ARCHIVER_OPEN_PROC open = nullptr;
  ARCHIVER_CLOSE_PROC close = nullptr;
  ARCHIVER_FIND_FIRST_PROC findFirst = nullptr;
  ARCHIVER_FIND_NEXT_PROC findNext = nullptr;

  // Runs a command line with an 8192-byte buffer; the log goes to `log`.
  int Run(const std::string& commandLine, std::string* log = nullptr) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// A fresh folder T with T/dest/ (not created) and T/victim/keep.txt. The
// whole tree is removed afterwards, never following a link.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::string& Root() const { return root_; }  // ends in "/"
  std::string Dest() const { return root_ + "dest/"; }
  std::string Victim() const { return root_ + "victim/"; }

 private:
  testing_support::TempFolder folder_;
  std::string root_;
};

// One line per entry below `folder`, keyed by relative path: "d" for a
// folder, "f SIZE CRC32" for a file (CRC32 as 8 hex digits), "l TARGET" for
// a link. Links are not followed.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& folder);

// Reads a manifest written by the fixture scripts ("d PATH",
// "f SIZE CRC32 PATH") into the same form.
Tree ReadManifest(const std::string& path);

// Writes `bytes` to `path`.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The modification time of `path` (not following a link), -1 when missing.
int64_t MTime(const std::string& path);

// The program's unpack command line for the LHA form: x -+ -x1, a double
// blank, the quoted archive, the quoted folder and a trailing blank.
std::string UnpackLine(const std::string& archive, const std::string& dest, int x = 1);

}  // namespace archtest
