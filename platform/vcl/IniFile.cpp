#include "platform/vcl/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>

#include "platform/vcl/Exception.h"
#include "platform/win/CodePage.h"
#include "platform/win/Paths.h"

namespace vcl {

namespace ini {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names compare with ASCII letters folded; the two bytes of a double-byte
// character compare exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (win::IsDBCSLeadByte(static_cast<win::BYTE>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

enum class Kind { Other, Section, Key };

// One line as the reader sees it: a section header with its name, a key with
// its name and value, or anything else.
struct Line {
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;
};

Line Classify(std::string_view raw, bool first) {
  if (first && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  const std::string_view s = Trim(raw);
  Line line;
  if (s.empty() || s.front() == ';') return line;
  if (s.front() == '[') {
    const std::size_t close = s.find(']');
    line.kind = Kind::Section;
    line.name = Trim(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return line;
  }
  const std::size_t eq = s.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = Kind::Key;
  line.name = Trim(s.substr(0, eq));
  std::string_view value = Trim(s.substr(eq + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  line.value = value;
  return line;
}

// Walks the lines, calling `visit(index, line, inSection)` for each, where
// `inSection` tells whether the line lies in a section named `section`.
template <typename Visit>
void Walk(const Document& document, std::string_view section, Visit visit) {
  bool inSection = false;
  for (std::size_t i = 0; i < document.lines.size(); ++i) {
    const Line line = Classify(document.lines[i], i == 0);
    if (line.kind == Kind::Section) inSection = SameName(line.name, section);
    if (!visit(i, line, inSection)) return;
  }
}

}  // namespace

Document Parse(std::string_view text) {
  Document document;
  const std::size_t firstEnd = text.find('\n');
  if (firstEnd != std::string_view::npos) {
    document.lineEnd = (firstEnd > 0 && text[firstEnd - 1] == '\r') ? "\r\n" : "\n";
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    document.lines.emplace_back(line);
    start = end + 1;
  }
  return document;
}

std::string Render(const Document& document) {
  std::string text;
  for (const auto& line : document.lines) {
    text += line;
    text += document.lineEnd;
  }
  return text;
}

std::optional<std::string> Find(const Document& document, std::string_view section, std::string_view key) {
  std::optional<std::string> found;
  Walk(document, section, [&](std::size_t, const Line& line, bool inSection) {
    if (inSection && line.kind == Kind::Key && SameName(line.name, key)) {
      found = std::string(line.value);
      return false;
    }
    return true;
  });
  return found;
}

void Set(Document& document, std::string_view section, std::string_view key, std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  // The first key line of that name in the section, wherever the section
  // appears; and the line after which a new key goes: the last key of the
  // section's first appearance, or its header.
  std::optional<std::size_t> keyLine, insertAfter;
  bool inFirst = false, firstSeen = false;
  Walk(document, section, [&](std::size_t i, const Line& line, bool inSection) {
    if (line.kind == Kind::Section) {
      inFirst = inSection && !firstSeen;
      if (inFirst) {
        firstSeen = true;
        insertAfter = i;
      }
    }
    if (inSection && line.kind == Kind::Key) {
      if (SameName(line.name, key)) {
        keyLine = i;
        return false;
      }
      if (inFirst) insertAfter = i;
    }
    return true;
  });
  if (keyLine) {
    // The key keeps the spelling it has in the file.
    const std::size_t i = *keyLine;
    const Line old = Classify(document.lines[i], i == 0);
    const bool bom = i == 0 && document.lines[0].substr(0, 3) == "\xEF\xBB\xBF";
    document.lines[i] = (bom ? "\xEF\xBB\xBF" : "") + std::string(old.name) + "=" + std::string(value);
    return;
  }
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (insertAfter) {
    document.lines.insert(document.lines.begin() + static_cast<std::ptrdiff_t>(*insertAfter + 1), entry);
    return;
  }
  if (!document.lines.empty() && !Trim(document.lines.back()).empty()) document.lines.emplace_back();
  document.lines.push_back("[" + std::string(section) + "]");
  document.lines.push_back(entry);
}

std::vector<std::pair<std::string, std::string>> Section(const Document& document, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> values;
  Walk(document, section, [&](std::size_t, const Line& line, bool inSection) {
    if (!inSection || line.kind != Kind::Key) return true;
    for (const auto& [name, value] : values) {
      if (SameName(name, line.name)) return true;
    }
    values.emplace_back(line.name, line.value);
    return true;
  });
  return values;
}

void ReplaceSection(Document& document, std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::string> kept;
  std::optional<std::size_t> header;
  Walk(document, section, [&](std::size_t i, const Line& line, bool inSection) {
    if (inSection && line.kind == Kind::Key) return true;
    if (line.kind == Kind::Section && inSection && !header) header = kept.size();
    kept.push_back(document.lines[i]);
    return true;
  });
  std::vector<std::string> entries;
  for (const auto& [key, value] : values)
    entries.push_back(key + "=" + value.substr(0, value.find_first_of("\r\n")));
  if (!header) {
    if (!kept.empty() && !Trim(kept.back()).empty()) kept.emplace_back();
    header = kept.size();
    kept.push_back("[" + std::string(section) + "]");
  }
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(*header + 1), entries.begin(), entries.end());
  document.lines = std::move(kept);
}

}  // namespace ini

namespace {

// The most an INI file may hold; a larger one is no settings file of ours.
constexpr std::size_t kMaxIniSize = 1024 * 1024;

// Missing: there is no file. Failed: it cannot be read, or it is not a
// regular file (a folder, a FIFO, a device, a link to one), or it is larger
// than kMaxIniSize.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& text) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxIniSize) {
    ::close(fd);
    return ReadResult::Failed;
  }
  text.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxIniSize) {  // it grew while being read
      ::close(fd);
      return ReadResult::Failed;
    }
  }
  ::close(fd);
  return ReadResult::Ok;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Temporary files are named "." + file name + ".tmp" + six of these.
constexpr char kTempChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTempSuffixLength = 6;

std::string TempPrefix(const std::string& path) { return "." + win::ExtractFileName(path) + ".tmp"; }

// Creates a new, empty temporary file beside `path` (so that renaming it over
// `path` stays within one file system). The process's umask applies, as it
// does to any new file. Returns its descriptor and sets `tempPath`, or -1
// with errno set.
int CreateTempBeside(const std::string& path, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::string base = win::ExtractFilePath(path) + TempPrefix(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    unsigned seed = random() ^ (static_cast<unsigned>(::getpid()) << 8) ^ counter.fetch_add(1);
    for (std::size_t i = 0; i < kTempSuffixLength; ++i) {
      suffix += kTempChars[seed % (sizeof kTempChars - 1)];
      seed = seed / (sizeof kTempChars - 1) + random();
    }
    tempPath = base + suffix;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Removes the temporary files of writers that were killed before their
// rename: regular files of our naming pattern beside `path` last changed more
// than a minute ago (a younger one may belong to a writer still at work).
void RemoveStaleTemps(const std::string& path) {
  const std::string folder = win::ExtractFilePath(path);
  const std::string prefix = TempPrefix(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const time_t cutoff = ::time(nullptr) - 60;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTempSuffixLength || name.substr(0, prefix.size()) != prefix) continue;
    if (name.substr(prefix.size()).find_first_not_of(kTempChars) != std::string_view::npos) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (st.st_mtime < cutoff) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Writes the whole text over an existing file in place: for a folder that
// takes no new file while the file itself may be written. Not atomic: a
// crash in the middle can leave part of the text, which is why this is only
// the fallback.
bool WriteInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, text) &&
            ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fdatasync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

// Opens a folder for flushing its entry list (so that a rename in it
// survives a crash); -1 when it cannot be opened.
int OpenFolder(const std::string& folder) {
  return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Flushes and closes the folder. File systems that cannot flush a folder say
// EINVAL; that is no failure.
bool SyncAndCloseFolder(int fd) {
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// The file that a write replaces: the target of a symbolic link, so that the
// link itself stays a link.
std::string ReplacedFile(const std::string& fileName) {
  struct stat st {};
  if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(fileName.c_str(), resolved) != nullptr) return resolved;
  }
  return fileName;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  std::string text;
  if (ReadWholeFile(fileName_, text) != ReadResult::Ok) return defaultValue;
  return ini::Find(ini::Parse(text), section, ident).value_or(defaultValue);
}

TMemIniFile::TMemIniFile(const std::string& fileName) {
  std::string text;
  if (ReadWholeFile(fileName, text) == ReadResult::Ok) document_ = ini::Parse(text);
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
  return ini::Find(document_, section, ident).value_or(defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Update([&](ini::Document& document) { ini::Set(document, section, ident, value); });
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSection(const std::string& section) const {
  std::string text;
  if (ReadWholeFile(fileName_, text) != ReadResult::Ok) return {};
  return ini::Section(ini::Parse(text), section);
}

void TIniFile::WriteSection(const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  Update([&](ini::Document& document) { ini::ReplaceSection(document, section, values); });
}

void TIniFile::Update(const std::function<void(ini::Document&)>& change) {
  const auto fail = [this]() { throw Exception(FormatMessage(msg::IniWriteError, fileName_)); };
  const std::string target = ReplacedFile(fileName_);
  std::string text;
  const ReadResult read = ReadWholeFile(target, text);
  if (read == ReadResult::Failed) fail();
  // A read-only file (the owner's write bit off, or one this user may not
  // write) is refused, although replacing it would be possible.
  struct stat old {};
  const bool exists = read == ReadResult::Ok && ::stat(target.c_str(), &old) == 0;
  if (exists && ((old.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) fail();
  ini::Document document = ini::Parse(text);
  change(document);
  const std::string newText = ini::Render(document);

  std::string tempPath;
  const int fd = CreateTempBeside(target, tempPath);
  if (fd < 0) {
    // A folder that takes no new file, around a file that may be written.
    if (exists && (errno == EACCES || errno == EPERM) && WriteInPlace(target, newText)) return;
    fail();
  }
  if (exists) {
    // The new file keeps the old one's permissions and, where allowed, owner.
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; anyone else keeps it as their own.
    }
  }
  bool ok = WriteAll(fd, newText) && ::fdatasync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // The folder is opened before the rename, so that nothing is replaced when
  // it cannot be flushed afterwards.
  const int folder = ok ? OpenFolder(win::ExtractFilePath(target)) : -1;
  if (ok) ok = folder >= 0 && ::rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    if (folder >= 0) ::close(folder);
    ::unlink(tempPath.c_str());
    fail();
  }
  RemoveStaleTemps(target);
  // The new text is in place; only its survival of a crash is in doubt.
  if (!SyncAndCloseFolder(folder)) throw Exception(FormatMessage(msg::IniNotFlushed, fileName_));
}

}  // namespace vcl
