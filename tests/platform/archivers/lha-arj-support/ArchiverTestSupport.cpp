/*
 * Loads an archiver library at run time and turns folder trees into maps that a test can compare
 * with ==. Snapshot lets Walk read the disk, ReadManifest parses a text listing into the same
 * notation, and both depend on ReadFile for the bytes. Library resolves its entries once, in its
 * constructor, and Run calls the command entry, so the library must have loaded first. Scratch
 * prepares a folder with a file beside the destination and leaves the destination itself
 * uncreated.
 */
#include "ArchiverTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace archtest {
namespace {

// CRC-32 in its reflected form, worked out bit by bit. An empty string gives 0, because the start
// value is inverted at the end.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// The argument rel is empty or ends in "/". Names are collected and the folder closed before
// descending, so one directory handle at most is open however deep the tree is.
void Walk(const std::string& root, const std::string& rel, Tree* tree) {
  std::string folder = root + rel;
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    std::string relPath = rel + name;
    std::string full = root + relPath;
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      // readlink adds no NUL, so the length comes from n; a failure, -1, gives an empty target.
      ssize_t n = readlink(full.c_str(), target, sizeof target);
      (*tree)[relPath] = "l " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      (*tree)[relPath] = "d";
      Walk(root, relPath + "/", tree);
    } else {
      std::string data = ReadFile(full);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08x", Crc32(data));
      (*tree)[relPath] = "f " + std::to_string(data.size()) + " " + crc;
    }
  }
}

}  // namespace

std::string AppDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string Fixtures() { return std::string(ORVELLA_FIXTURES) + "/"; }

// The command entry bears the prefix itself, the others the prefix plus a suffix. Loaded() looks
// at the handle alone; a missing entry shows in Error() instead.
Library::Library(const std::string& fileName, const std::string& prefix) {
  handle_ = dlopen((AppDir() + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  command = reinterpret_cast<ARCHIVER_COMMAND_PROC>(dlsym(handle_, prefix.c_str()));
  open = reinterpret_cast<ARCHIVER_OPEN_PROC>(dlsym(handle_, (prefix + "OpenArchive").c_str()));
  close = reinterpret_cast<ARCHIVER_CLOSE_PROC>(dlsym(handle_, (prefix + "CloseArchive").c_str()));
  findFirst = reinterpret_cast<ARCHIVER_FIND_FIRST_PROC>(dlsym(handle_, (prefix + "FindFirst").c_str()));
  findNext = reinterpret_cast<ARCHIVER_FIND_NEXT_PROC>(dlsym(handle_, (prefix + "FindNext").c_str()));
  if (!command || !open || !close || !findFirst || !findNext) error_ = "an entry is missing";
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

int Library::Run(const std::string& commandLine, std::string* log) const {
  // Filled with nonzero bytes, so the log ends where the library wrote its NUL and not at a zero
  // left from the start.
  std::vector<char> buffer(8192, '\x7f');
  int code = command(0, commandLine.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (log != nullptr) *log = std::string(buffer.data());
  return code;
}

Scratch::Scratch() : root_(folder_.Path() + "/") {
  mkdir(Victim().c_str(), 0755);
  WriteFile(Victim() + "keep.txt", "keep\n");
}

Scratch::~Scratch() = default;

Tree Snapshot(const std::string& folder) {
  Tree tree;
  // An empty folder name stays empty, since adding "/" would walk the root of the file system.
  std::string root = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  Walk(root, "", &tree);
  return tree;
}

Tree ReadManifest(const std::string& path) {
  Tree tree;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("d ", 0) == 0) {
      tree[line.substr(2)] = "d";
    } else if (line.rfind("f ", 0) == 0) {
      std::istringstream fields(line.substr(2));
      std::string size, crc, name;
      fields >> size >> crc;
      // For "f 5 0a1b2c3d sub/a b.mid" the two reads stop before the blank, so getline yields "
      // sub/a b.mid" and substr(1) drops the first blank; blanks inside a name survive.
      std::getline(fields, name);
      tree[name.substr(1)] = "f " + size + " " + crc;
    }
  }
  return tree;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

int64_t MTime(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

std::string UnpackLine(const std::string& archive, const std::string& dest, int x) {
  return "x -+ -x" + std::to_string(x) + "  \"" + archive + "\" \"" + dest + "\" ";
}

}  // namespace archtest
