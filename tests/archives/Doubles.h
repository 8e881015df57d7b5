// Test support: a temporary folder holding copies of the chosen archiver
// library doubles, put first in the library search, and the calls that the
// doubles recorded.
#pragma once

#include <string>
#include <vector>

namespace doubles {

// One recorded library call (see doubles/Double.cpp for the fields).
struct Call {
  std::string lib;    // "UNLHA32", "UNZIP32", "ZIP32J", "LMZIP32", "CAB32", "UNARJ32J", "TAR32", "UNRAR32"
  std::string entry;  // the exported name, as "UnzipOpenArchive"
  std::string hwnd;
  std::string text;    // command line, archive path, pattern or file name
  std::string buffer;  // "null" or "buffer" for command entries
  std::string size;
  std::string mode;
  std::string harc;
  std::string fileHex;  // the bytes of the file a "-A " command names
};

// The file names of the eight doubles.
inline const std::vector<std::string> kAll = {"UNLHA32.DLL", "UNZIP32.DLL",  "ZIP32J.DLL", "LMZIP32.DLL",
                                              "CAB32.DLL",   "UNARJ32J.DLL", "tar32.dll",  "UNRAR32.DLL"};

class Folder {
 public:
  // Copies the named doubles (file names as in kAll) into a new temporary
  // folder, puts it first in the library and file search, and sends the
  // records to a log file in it. `empty` names libraries that are to be
  // present without any entry.
  explicit Folder(const std::vector<std::string>& present, const std::vector<std::string>& empty = {});
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& Path() const { return path_; }
  // The full path of a file in the folder.
  std::string File(const std::string& name) const;
  // Writes a file into the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

  // Sets an answer of one double: tag as in Call::lib, what "RESULT", "OPEN",
  // "TYPE", "FIND" or "OUTPUT".
  static void Answer(const std::string& tag, const std::string& what, const std::string& value);

  std::vector<Call> Calls() const;
  // The recorded calls of one entry.
  std::vector<Call> Calls(const std::string& entry) const;
  void ClearCalls() const;

 private:
  std::string path_;
};

// True when the library file at `path` is mapped into the process.
bool IsMapped(const std::string& path);

// The bytes of a file.
std::string ReadFile(const std::string& path);

// The number of file descriptors the process has open.
int OpenFileCount();

// Hex digits of a byte string, as Call::fileHex holds them.
std::string Hex(const std::string& bytes);

}  // namespace doubles
