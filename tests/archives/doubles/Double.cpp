// A test double of one archiver library. The same source is built once per
// library (see CMakeLists.txt): DOUBLE_TAG names the library in the record,
// COMMAND_ENTRY and SECOND_COMMAND_ENTRY name its command entries, WALK_PREFIX
// the prefix of its four walk entries, and HAS_GET_TYPE adds
// "TarGetArchiveType".
//
// Every call appends one line to the file named by ORVELLA_DOUBLE_LOG, fields
// separated by tabs:
//   tag, entry, window handle, text (command line, path, pattern or file
//   name), "null" or "buffer", buffer size, mode, archive handle, and for a
//   command that starts with "-A " the hex bytes of the file it names.
// Fields that do not apply are empty. Answers come from the environment, read
// at each call: ORVELLA_DOUBLE_<TAG>_RESULT (command result, default 0),
// _OPEN (archive handle, default 0), _TYPE (archive type code, default 0),
// _FIND (FindFirst/FindNext result, default 0), _OUTPUT (text written into the
// output buffer).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/archivers/ArchiverApi.h"

#define DOUBLE_CAT_(a, b) a##b
#define DOUBLE_CAT(a, b) DOUBLE_CAT_(a, b)
#define DOUBLE_STR_(a) #a
#define DOUBLE_STR(a) DOUBLE_STR_(a)

namespace {

long Answer(const char* what, long fallback) {
  const std::string name = std::string("ORVELLA_DOUBLE_") + DOUBLE_TAG + "_" + what;
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::strtol(value, nullptr, 0) : fallback;
}

std::string HexOfFile(const std::string& path) {
  std::string hex;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    char pair[3];
    while ((c = std::fgetc(f)) != EOF) {
      std::snprintf(pair, sizeof pair, "%02x", c);
      hex += pair;
    }
    std::fclose(f);
  }
  return hex;
}

void Record(const char* entry, const std::string& hwnd, const std::string& text, const std::string& buffer,
            const std::string& size, const std::string& mode, const std::string& harc,
            const std::string& extra = "") {
  const char* log = std::getenv("ORVELLA_DOUBLE_LOG");
  if (log == nullptr) return;
  FILE* f = std::fopen(log, "ab");
  if (f == nullptr) return;
  std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", DOUBLE_TAG, entry, hwnd.c_str(), text.c_str(),
               buffer.c_str(), size.c_str(), mode.c_str(), harc.c_str(), extra.c_str());
  std::fclose(f);
}

int Command(const char* entry, ARC_HWND hwnd, const char* commandLine, char* output, uint32_t outputSize) {
  const std::string text = commandLine != nullptr ? commandLine : "";
  const std::string extra = text.rfind("-A ", 0) == 0 ? HexOfFile(text.substr(3)) : std::string();
  Record(entry, std::to_string(hwnd), text, output == nullptr ? "null" : "buffer", std::to_string(outputSize),
         "", "", extra);
  const std::string name = std::string("ORVELLA_DOUBLE_") + DOUBLE_TAG + "_OUTPUT";
  const char* answer = std::getenv(name.c_str());
  if (answer != nullptr && output != nullptr && outputSize > 0) {
    std::strncpy(output, answer, outputSize - 1);
    output[outputSize - 1] = '\0';
  }
  return static_cast<int>(Answer("RESULT", 0));
}

}  // namespace

extern "C" {

#ifdef COMMAND_ENTRY
int COMMAND_ENTRY(ARC_HWND hwnd, const char* commandLine, char* output, uint32_t outputSize) {
  return Command(DOUBLE_STR(COMMAND_ENTRY), hwnd, commandLine, output, outputSize);
}
#endif

#ifdef SECOND_COMMAND_ENTRY
int SECOND_COMMAND_ENTRY(ARC_HWND hwnd, const char* commandLine, char* output, uint32_t outputSize) {
  return Command(DOUBLE_STR(SECOND_COMMAND_ENTRY), hwnd, commandLine, output, outputSize);
}
#endif

#ifdef WALK_PREFIX
HARC DOUBLE_CAT(WALK_PREFIX, OpenArchive)(ARC_HWND hwnd, const char* archivePath, uint32_t mode) {
  const HARC harc = static_cast<HARC>(Answer("OPEN", 0));
  Record(DOUBLE_STR(WALK_PREFIX) "OpenArchive", std::to_string(hwnd), archivePath, "", "",
         std::to_string(mode), std::to_string(harc));
  return harc;
}

int DOUBLE_CAT(WALK_PREFIX, CloseArchive)(HARC harc) {
  Record(DOUBLE_STR(WALK_PREFIX) "CloseArchive", "", "", "", "", "", std::to_string(harc));
  return 0;
}

// Writes "<pattern>.member" into the caller's record.
int DOUBLE_CAT(WALK_PREFIX, FindFirst)(HARC harc, const char* pattern, ARCHIVER_MEMBER_INFO* info) {
  Record(DOUBLE_STR(WALK_PREFIX) "FindFirst", "", pattern, "", "", "", std::to_string(harc));
  if (info != nullptr) std::snprintf(info->fileName, sizeof info->fileName, "%s.member", pattern);
  return static_cast<int>(Answer("FIND", 0));
}

// Writes "next" into the caller's record.
int DOUBLE_CAT(WALK_PREFIX, FindNext)(HARC harc, ARCHIVER_MEMBER_INFO* info) {
  Record(DOUBLE_STR(WALK_PREFIX) "FindNext", "", "", "", "", "", std::to_string(harc));
  if (info != nullptr) std::snprintf(info->fileName, sizeof info->fileName, "next");
  return static_cast<int>(Answer("FIND", 0));
}
#endif

#ifdef HAS_GET_TYPE
int TarGetArchiveType(const char* fileName) {
  Record("TarGetArchiveType", "", fileName, "", "", "", "");
  return static_cast<int>(Answer("TYPE", 0));
}
#endif

}  // extern "C"
