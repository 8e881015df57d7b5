/*
 * Gives each test its own folder of library doubles and reads back what they recorded. Building a
 * Folder first clears state left in the process, then copies the doubles, and only at the end puts
 * the folder on the library search. Answers and the log path travel to the doubles in environment
 * variables, and calls come back through the log file. Variables and search path belong to the
 * whole process, so two Folders alive together would disturb each other.
 */
#include "tests/archives/Doubles.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archives/ARJ32.h"
#include "archives/ArchiveFile.h"
#include "archives/CAB32.h"
#include "archives/LHA32.h"
#include "archives/RAR32.h"
#include "archives/TAR32.h"
#include "archives/ZIP32.h"
#include "platform/win/Module.h"

namespace doubles {

namespace fs = std::filesystem;

namespace {

// Each test starts as in a fresh process: no double answers what an earlier
// test told it to, and no driver module keeps a library (or its entries)
// from an earlier test's folder. Every driver's module is loaded from the
// doubles' own folder if need be and freed.
void ResetProcessState() {
  std::vector<std::string> answers;
  // Names are collected before any is unset, because unsetenv changes the environ array this loop
  // walks.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (variable.rfind("ORVELLA_DOUBLE_", 0) == 0) answers.push_back(variable.substr(0, variable.find('=')));
  }
  for (const std::string& name : answers) ::unsetenv(name.c_str());
  // The driver constructors below load their library and throw if it is not found, so the search
  // must be set first.
  win::SetLibrarySearchFolders({ORVELLA_DOUBLES_DIR});
  TLha32().FreeDLL();
  TArj32().FreeDLL();
  TCab32().FreeDLL();
  TRar32().FreeDLL();
  TZip32().FreeDLL();
  TTar32().FreeDLL();
  win::SetLibrarySearchFolders({});
  delete ResFileList;
  ResFileList = nullptr;
}

}  // namespace

Folder::Folder(const std::vector<std::string>& present, const std::vector<std::string>& empty) {
  ResetProcessState();
  std::string pattern = (fs::temp_directory_path() / "orvella-archives-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  for (const auto& name : present)
    fs::copy_file(fs::path(ORVELLA_DOUBLES_DIR) / name, fs::path(path_) / name);
  // Each name gets the same entry-less library: it loads, but every look-up in it fails.
  for (const auto& name : empty)
    fs::copy_file(fs::path(ORVELLA_DOUBLES_DIR) / "EMPTY.DLL", fs::path(path_) / name);
  ::setenv("ORVELLA_DOUBLE_LOG", File("calls.log").c_str(), 1);
  win::SetLibrarySearchFolders({path_});
}

Folder::~Folder() {
  win::SetLibrarySearchFolders({});
  // Errors are dropped, as a destructor must not throw.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string Folder::File(const std::string& name) const { return path_ + "/" + name; }

std::string Folder::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = File(name);
  // The temporary stream closes at the end of the statement, so the bytes are written before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void Folder::Answer(const std::string& tag, const std::string& what, const std::string& value) {
  ::setenv(("ORVELLA_DOUBLE_" + tag + "_" + what).c_str(), value.c_str(), 1);
}

std::vector<Call> Folder::Calls() const {
  std::vector<Call> calls;
  std::ifstream log(File("calls.log"), std::ios::binary);
  std::string line;
  while (std::getline(log, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    // A line ending in a tab yields no last field, so short rows are padded to keep fields[8]
    // valid.
    fields.resize(9);
    calls.push_back(
        {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8]});
  }
  return calls;
}

std::vector<Call> Folder::Calls(const std::string& entry) const {
  std::vector<Call> matching;
  for (const Call& call : Calls()) {
    if (call.entry == entry) matching.push_back(call);
  }
  return matching;
}

void Folder::ClearCalls() const { std::remove(File("calls.log").c_str()); }

bool IsMapped(const std::string& path) {
  // RTLD_NOLOAD finds only a library already loaded, but still adds a reference, which dlclose
  // gives back.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int OpenFileCount() {
  int count = 0;
  // The walk's own descriptor is counted too.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

}  // namespace doubles
