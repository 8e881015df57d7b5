/*
 * Loads archiver libraries with dlopen, calls them through function pointers looked up by name,
 * and turns folders on disk into maps that tests can compare. A command goes through Run, which
 * also checks how the library filled its output buffer; a walk opens a handle, steps through the
 * members and closes it. Snapshots, manifests and expected trees share one form, relative path to
 * content, so a plain map comparison finds missing, extra and changed entries. The library
 * accessors hold function-local statics, so a library is loaded at its first use and shared by
 * later callers.
 */
#include "tests/platform/archivers/support/Harness.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace archiver_test {

// libarchive answers some damaged headers by asking malloc for absurd sizes
// (a RAR 5 header once asked for 2^64 - 4 bytes); malloc returns null and
// libarchive reports the archive as damaged. Let the sanitizer's allocator
// return null too, as the program's does, instead of stopping the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// A library that cannot be loaded records a test failure and leaves the entry pointers null;
// nothing is thrown.
Library::Library(const std::string& fileName, const std::string& commandEntry,
                 const std::string& walkPrefix) {
  std::string path = std::string(ORVELLA_LIBRARY_DIR) + "/" + fileName;
  // RTLD_NOW makes an unresolved symbol fail here and not in a later call. RTLD_LOCAL keeps
  // libraries with equal entry names apart, such as the two that are both walked through
  // "UnZipOpenArchive".
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    return;
  }
  command_ = reinterpret_cast<ARCHIVER_COMMAND_PROC>(dlsym(handle_, commandEntry.c_str()));
  open_ = reinterpret_cast<ARCHIVER_OPEN_PROC>(dlsym(handle_, (walkPrefix + "OpenArchive").c_str()));
  close_ = reinterpret_cast<ARCHIVER_CLOSE_PROC>(dlsym(handle_, (walkPrefix + "CloseArchive").c_str()));
  first_ = reinterpret_cast<ARCHIVER_FIND_FIRST_PROC>(dlsym(handle_, (walkPrefix + "FindFirst").c_str()));
  next_ = reinterpret_cast<ARCHIVER_FIND_NEXT_PROC>(dlsym(handle_, (walkPrefix + "FindNext").c_str()));
  EXPECT_TRUE(command_ && open_ && close_ && first_ && next_) << fileName << " lacks an entry";
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

int Library::Run(const std::string& line, std::string* output, uint32_t size, const char* entry) const {
  // One byte more than the library is told of: with size 8192, buffer[8192] must still hold '#'
  // after the call. The '#' filling also means that a zero found in the output was written by the
  // library.
  std::vector<char> buffer(size + 1, '#');
  ARCHIVER_COMMAND_PROC command =
      entry ? reinterpret_cast<ARCHIVER_COMMAND_PROC>(dlsym(handle_, entry)) : command_;
  if (command == nullptr) {
    ADD_FAILURE() << "no entry " << (entry ? entry : "(command)");
    return -1;
  }
  int code = command(0, line.c_str(), size ? buffer.data() : nullptr, size);
  if (size) {
    EXPECT_EQ(buffer[size], '#') << "the library wrote past the buffer";
    EXPECT_NE(std::find(buffer.begin(), buffer.begin() + size, '\0'), buffer.begin() + size)
        << "the output is not zero-terminated";
  }
  if (output) *output = size ? std::string(buffer.data()) : std::string();
  return code;
}

std::vector<std::string> Library::Walk(const std::string& archive, const char* pattern) const {
  HARC h = Open(archive);
  // The marker keeps a refused archive from looking like an archive without matching members,
  // which gives an empty list.
  if (h == 0) return {"<handle 0>"};
  std::vector<std::string> names;
  ARCHIVER_MEMBER_INFO info;
  for (int r = first_(h, pattern, &info); r == 0; r = next_(h, &info)) names.push_back(info.fileName);
  EXPECT_EQ(close_(h), ARCHIVER_OK);
  return names;
}

const Library& Unzip32() {
  static Library library("UNZIP32.DLL", "UnZip", "UnZip");
  return library;
}
const Library& Zip32j() {
  // The command entry and the walk entries have different prefixes here, which is why Library
  // takes both.
  static Library library("ZIP32J.DLL", "Zip", "UnZip");
  return library;
}
const Library& Lmzip32() {
  static Library library("LMZIP32.DLL", "Unzip", "Unzip");
  return library;
}
const Library& Cab32() {
  static Library library("CAB32.DLL", "Cab", "Cab");
  return library;
}
const Library& Tar32() {
  static Library library("tar32.dll", "Tar", "Tar");
  return library;
}
const Library& Unrar32() {
  static Library library("UNRAR32.DLL", "Unrar", "Unrar");
  return library;
}

const Library& Unlha32() {
  static Library library("UNLHA32.DLL", "Unlha", "Unlha");
  return library;
}
const Library& Unarj32j() {
  static Library library("UNARJ32J.DLL", "Unarj", "Unarj");
  return library;
}

std::string Fixture(const std::string& relative) { return std::string(ORVELLA_FIXTURE_DIR) + "/" + relative; }

namespace {

// Adds everything below root/relative to the tree, calling itself for each folder. `relative` is
// "" at the top, so keys have no leading slash: "sub" and then "b.mid" give "sub/b.mid". A folder
// that cannot be opened adds nothing, so a missing root gives an empty tree.
void Walk(const std::string& root, const std::string& relative, Tree* tree) {
  std::string folder = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string full = root + "/" + rel;
    struct stat st;
    // With lstat a link is recorded as a link; stat would follow it, and a link to a parent folder
    // would make the recursion run in circles.
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
      (*tree)[rel] = "-> " + std::string(target, n < 0 ? 0 : n);
    } else if (S_ISDIR(st.st_mode)) {
      (*tree)[rel] = "<dir>";
      Walk(root, rel, tree);
    } else if (S_ISREG(st.st_mode)) {
      (*tree)[rel] = ReadFile(full);
    } else {
      (*tree)[rel] = "<special>";
    }
  }
  closedir(dir);
}

}  // namespace

Tree Snapshot(const std::string& folder) {
  Tree tree;
  Walk(folder, "", &tree);
  return tree;
}

// A content of exactly 40 bytes stays as it is. A digest has at most 29 characters, so a tree
// already in this notation passes through unchanged; links are left out because their targets may
// be long.
Tree Notation(Tree tree) {
  for (auto& [name, content] : tree) {
    if (content.size() > 40 && content.rfind("-> ", 0) != 0) content = Digest(content);
  }
  return tree;
}

// root_ is built from folder_, so folder_ must stay declared before it in the class.
Scratch::Scratch() : root_(folder_.Path() + "/") {
  folder_.Folder("victim");
  WriteFile(Victim() + "keep.txt", "keep\n");
}

std::string UnpackLine(const std::string& archive, const std::string& dest, int x) {
  return "x -+ -x" + std::to_string(x) + "  \"" + archive + "\" \"" + dest + "\" ";
}

// Short files are digested too, so unlike Notation this must be applied only once: a second pass
// would digest the digests.
Tree Digests(Tree tree) {
  for (auto& entry : tree) {
    std::string& content = entry.second;
    if (content != "<dir>" && content != "<special>" && content.rfind("-> ", 0) != 0)
      content = Digest(content);
  }
  return tree;
}

// "f 12 0a1b2c3d sub/b.mid" becomes "sub/b.mid" -> "0a1b2c3d:12", with checksum and size swapped
// into the order that Digest writes. The name is the rest of the line, so it may hold blanks.
Tree ReadManifest(const std::string& path) {
  Tree tree;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, size, crc, name;
    fields >> kind;
    if (kind == "d") {
      std::getline(fields >> std::ws, name);
      tree[name] = "<dir>";
    } else if (kind == "f") {
      fields >> size >> crc;
      std::getline(fields >> std::ws, name);
      tree[name] = crc + ":" + size;
    }
  }
  return tree;
}

int64_t MTime(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

std::string Show(const Tree& tree) {
  std::ostringstream out;
  for (const auto& [name, content] : tree) {
    bool large = content.size() > 40 && content.rfind("-> ", 0) != 0;
    out << "  " << name << ": " << (large ? Digest(content) : content) << "\n";
  }
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Digest(const std::string& content) {
  // CRC-32 (the ZIP/RAR polynomial), bit by bit: the fixtures are small.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : content) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only when a 1 is shifted out. Empty content skips the loops and gives "00000000:0".
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // Eight hex digits, the colon and up to 20 digits of a 64-bit size need 30 bytes with the
  // closing zero.
  char text[32];
  std::snprintf(text, sizeof text, "%08x:%zu", crc ^ 0xFFFFFFFFu, content.size());
  return text;
}

}  // namespace archiver_test
