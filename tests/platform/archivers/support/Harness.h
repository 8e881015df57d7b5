// Loading an archiver library as a program does, fresh folders for each
// test, and a snapshot of a folder tree to compare with what is expected.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "tests/support/TempFolder.h"

namespace archiver_test {

// One library, loaded by its file name from the build folder, with its
// entries looked up by name ("UnZip", "UnZipOpenArchive", ...).
class Library {
 public:
  Library(const std::string& fileName, const std::string& commandEntry, const std::string& walkPrefix);
  ~Library();

  // Runs the command entry (or the entry named) with a buffer of `size`
  // bytes (null when 0).
  int Run(const std::string& line, std::string* output = nullptr, uint32_t size = 8192,
          const char* entry = nullptr) const;
  // The member names that a walk with `pattern` lists, or {"<handle 0>"}.
  std::vector<std::string> Walk(const std::string& archive, const char* pattern = "*") const;
  HARC Open(const std::string& archive) const { return open_(0, archive.c_str(), ARCHIVER_PROBE_MODE); }
  int Close(HARC h) const { return close_(h); }
  int First(HARC h, const char* pattern, ARCHIVER_MEMBER_INFO* info) const {
    return first_(h, pattern, info);
  }
  int Next(HARC h, ARCHIVER_MEMBER_INFO* info) const { return next_(h, info); }
  void* Entry(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_ = nullptr;
  ARCHIVER_COMMAND_PROC command_ = nullptr;
  ARCHIVER_OPEN_PROC open_ = nullptr;
  ARCHIVER_CLOSE_PROC close_ = nullptr;
  ARCHIVER_FIND_FIRST_PROC first_ = nullptr;
  ARCHIVER_FIND_NEXT_PROC next_ = nullptr;
};

// The eight libraries, loaded once per process.
const Library& Unzip32();
const Library& Zip32j();
const Library& Lmzip32();
const Library& Cab32();
const Library& Tar32();
const Library& Unrar32();
const Library& Unlha32();
const Library& Unarj32j();

// A fixture's full path ("zip/plain.zip"); the folder itself, ending in
// "/", for "".
std::string Fixture(const std::string& relative);
inline std::string Fixtures() { return Fixture(""); }

// A fresh folder T with T/dest/ (not created) and T/victim/keep.txt, for the
// tests that unpack into a destination beside a victim folder.
class Scratch {
 public:
  Scratch();
  const std::string& Root() const { return root_; }  // ends in "/"
  std::string Dest() const { return root_ + "dest/"; }
  std::string Victim() const { return root_ + "victim/"; }

 private:
  testing_support::TempFolder folder_;
  std::string root_;
};

// The LHA form's unpack command line: x -+ -x1, a double blank, the quoted
// archive, the quoted folder and a trailing blank.
std::string UnpackLine(const std::string& archive, const std::string& dest, int x = 1);

using TempDir = testing_support::TempFolder;

// What a folder holds: relative path -> file content, "<dir>" for a folder,
// "-> target" for a link. Links are not followed. In the one notation of
// the tests (Notation), a file of more than 40 bytes is its Digest.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& folder);
// The tree with every file of more than 40 bytes given as its digest.
Tree Notation(Tree tree);
// The tree with every file given as its digest, the form of the fixture
// scripts' manifests.
Tree Digests(Tree tree);
// A manifest written by the fixture scripts ("d PATH", "f SIZE CRC32 PATH")
// as a tree of that form.
Tree ReadManifest(const std::string& path);
// The modification time of `path` (not following a link), -1 when missing.
int64_t MTime(const std::string& path);
// A printable form of a tree for failure messages.
std::string Show(const Tree& tree);

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// "crc32:size" of a content, for members too large to spell out.
std::string Digest(const std::string& content);

}  // namespace archiver_test
