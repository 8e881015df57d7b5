// Writing ZIP and tar archives with libarchive, and removing members.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/libarchive/Libarchive.h"
#include "platform/archivers/common/libarchive/Reading.h"

namespace archiver::la {

// ---------------------------------------------------------------------------
// Packing and removing: the archive is written anew into a temporary file
// beside it, members kept from the old archive first, then the new files;
// the temporary file then replaces the old archive.

namespace {

// A file to add: where it is read and the name it is stored under.
struct Source {
  std::string path;
  std::string name;
};

// Holds the state of a single run: Collect fills sources_ and names_, CopyOld may drop entries
// from sources_, and WriteSource stores what is left. The constructor keeps references, so
// options, command and log must outlive the object.
class Packer {
 public:
  Packer(const PackOptions& options, const ParsedCommand& command, OutputLog& log)
      : options_(options), command_(command), log_(log), budget_(LimitsFor(command)) {}

  int Run(bool removing);

 private:
  void Collect();
  void AddTree(const std::string& path, const std::string& name);
  void AddOne(const std::string& path, const std::string& name);
  bool Hidden(const std::string& name) const;
  bool OpenWriter(std::string* tempPath);
  bool CopyOld(std::set<std::string>* keptNames, bool removing, bool* removedAny);
  bool WriteSource(const Source& source);
  // Logs the line, merges the code into code_ through Worse and returns false, so a failing bool
  // method can end with `return Stop(...)`.
  bool Stop(int code, const std::string& line) {
    log_.Line(line);
    code_ = Worse(code_, code);
    return false;
  }

  const PackOptions& options_;
  const ParsedCommand& command_;
  OutputLog& log_;
  Budget budget_;
  std::string base_;
  std::vector<Source> sources_;
  // The names under which sources_ are stored; AddOne uses the set to drop duplicates and CopyOld
  // to find old members that a file replaces.
  std::set<std::string> names_;
  archive* writer_ = nullptr;
  int fd_ = -1;
  int code_ = ARCHIVER_OK;
};

// Looks at each part of the path, not just the last: "a/.git/x" is hidden because the part
// starting at index 2 is ".git", while "a/b.txt" is not.
bool Packer::Hidden(const std::string& name) const {
  if (options_.includeHidden) return false;
  std::size_t start = 0;
  while (start < name.size()) {
    if (name[start] == '.') return true;
    auto slash = name.find('/', start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// The first source to claim a stored name wins. With junkPaths, "a/x.txt" and "b/x.txt" both
// become "x.txt", so the second is passed over without a log line.
void Packer::AddOne(const std::string& path, const std::string& name) {
  std::string stored = options_.junkPaths ? BaseName(name) : name;
  if (stored.empty() || Hidden(stored) || names_.count(stored)) return;
  names_.insert(stored);
  sources_.push_back({path, stored});
}

void Packer::AddTree(const std::string& path, const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a link to a folder is stored as a link and the recursion
  // cannot run in a circle through it.
  if (lstat(path.c_str(), &st) != 0) {
    Stop(ARCHIVER_ERROR_NO_MATCH, "not found: " + path);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    AddOne(path, name);
    return;
  }
  // The trailing slash marks a folder entry; with junkPaths the last name of "docs/" would be
  // empty, so folders get none.
  if (options_.folderEntries && !options_.junkPaths) AddOne(path, name + "/");
  if (!options_.recurse) return;
  // The folder's entries, read as they are (no pattern: names may hold
  // "[" or "*"), in name order so that archives come out the same each time.
  std::vector<std::string> children;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string child = entry->d_name;
      if (child != "." && child != "..") children.push_back(path + "/" + child);
    }
    closedir(dir);
  }
  std::sort(children.begin(), children.end());
  for (const std::string& child : children) AddTree(child, name + "/" + BaseName(child));
}

void Packer::Collect() {
  for (const std::string& member : command_.members) {
    std::string path = member[0] == '/' ? member : base_ + member;
    // A name that exists is taken as it is; any other is a pattern.
    std::vector<std::string> paths;
    struct stat st;
    glob_t found;
    if (lstat(path.c_str(), &st) == 0) {
      paths.push_back(path);
    } else if (glob(path.c_str(), GLOB_NOCHECK, nullptr, &found) == 0) {
      // GLOB_NOCHECK hands back a pattern without a match unchanged, so AddTree then reports it as
      // not found rather than letting it vanish.
      paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
      globfree(&found);
    }
    for (const std::string& one : paths) {
      // Below the base folder the relative path is the name; elsewhere just the last part is kept.
      // With base "/home/u/", "/home/u/docs/a.txt" becomes "docs/a.txt" and "/etc/x.conf" becomes
      // "x.conf".
      std::string name = one.compare(0, base_.size(), base_) == 0 ? one.substr(base_.size()) : BaseName(one);
      std::string clean;
      NameVerdict verdict = CleanMemberName(name, &clean, budget_.Limits().depth);
      if (verdict != NameVerdict::kOk) {
        log_.Line("refused " + name + ": " + VerdictText(verdict));
        code_ = Worse(code_, ARCHIVER_ERROR_UNSAFE);
        continue;
      }
      AddTree(one, clean);
    }
  }
}

bool Packer::OpenWriter(std::string* tempPath) {
  *tempPath = command_.archive + ".tmp-XXXXXX";
  // mkstemp replaces the X characters in place, so tempPath holds the real name afterwards. The
  // file lies in the archive's own folder, which lets the final rename stay on one file system.
  int fd = mkstemp(tempPath->data());
  if (fd < 0) return Stop(ARCHIVER_ERROR_WRITE, "cannot create " + *tempPath + ": " + std::strerror(errno));
  // mkstemp creates the file for its owner alone (0600); this makes the finished archive readable
  // by others as well.
  fchmod(fd, 0644);
  writer_ = archive_write_new();
  if (options_.family == Family::kZip) {
    archive_write_set_format_zip(writer_);
    if (options_.level == 0) archive_write_set_options(writer_, "zip:compression=store");
  } else {
    archive_write_set_format_pax_restricted(writer_);
    switch (options_.compression) {
      case Compression::kGzip: archive_write_add_filter_gzip(writer_); break;
      case Compression::kBzip2: archive_write_add_filter_bzip2(writer_); break;
      case Compression::kCompress: archive_write_add_filter_compress(writer_); break;
      case Compression::kNone: break;
    }
  }
  if (options_.level > 0 && options_.level <= 9) {
    std::string level = "compression-level=" + std::to_string(options_.level);
    archive_write_set_options(writer_, level.c_str());
  }
  if (archive_write_open_fd(writer_, fd) != ARCHIVE_OK) {
    close(fd);
    return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + *tempPath + ": " + ErrorText(writer_));
  }
  // libarchive does not close a descriptor it was given; it is closed after
  // archive_write_close below through this record.
  fd_ = fd;
  return true;
}

// Copies the old archive into the writer, leaving out members to be removed or replaced. An old
// member that stays under onlyNewer takes its file out of sources_, so this has to finish before
// Run writes the sources.
bool Packer::CopyOld(std::set<std::string>* keptNames, bool removing, bool* removedAny) {
  ReadArchive reader;
  std::string error;
  int code = OpenRead(reader, options_.family, command_.archive, &error);
  if (code != ARCHIVER_OK) return Stop(code, error);
  if (reader.empty) return true;
  std::vector<char> buffer(kBlock);
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) return true;
    if (r < ARCHIVE_WARN || !FormatMatches(reader.a, options_.family) || IsRaw(reader.a)) {
      return Stop(ARCHIVER_ERROR_DAMAGED, "damaged archive: " + command_.archive);
    }
    // The same budget_ counts the copied members and the added files, so the limits apply to the
    // new archive as a whole.
    if (!budget_.AddMember()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
    std::string name = EntryName(reader.a, entry, command_.archive);
    std::string bare = !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    if (removing) {
      if (Selected(command_, bare)) {
        *removedAny = true;
        log_.Line("removed " + name);
        // Moving on without reading the data is enough: the next header call skips what is left of
        // this member.
        continue;
      }
    } else if (names_.count(name) || names_.count(bare) || names_.count(bare + "/")) {
      struct stat st;
      auto it = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) {
        return s.name == name || s.name == bare || s.name == bare + "/";
      });
      // On equal times the old member stays: with a member time of 1000, a file of 1000 is ignored
      // and one of 1001 replaces it.
      bool keepOld = options_.onlyNewer && it != sources_.end() && stat(it->path.c_str(), &st) == 0 &&
                     archive_entry_mtime(entry) >= st.st_mtime;
      if (!keepOld) continue;  // replaced by the file
      // Without this the kept member and the file would both be written under the same name.
      sources_.erase(it);
    }
    keptNames->insert(name);
    archive_entry_set_pathname(entry, name.c_str());
    if (archive_write_header(writer_, entry) < ARCHIVE_WARN) {
      return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + ErrorText(writer_));
    }
    for (;;) {
      la_ssize_t n = archive_read_data(reader.a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) return Stop(ARCHIVER_ERROR_DAMAGED, "damaged member " + name + ": " + ErrorText(reader.a));
      if (!budget_.AddBytes(static_cast<uint64_t>(n))) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
      if (archive_write_data(writer_, buffer.data(), static_cast<size_t>(n)) < 0) {
        return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + name + ": " + ErrorText(writer_));
      }
    }
  }
}

bool Packer::WriteSource(const Source& source) {
  struct stat st;
  if (lstat(source.path.c_str(), &st) != 0) return Stop(ARCHIVER_ERROR_NO_MATCH, "not found: " + source.path);
  if (!budget_.AddMember()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
  archive_entry* entry = archive_entry_new();
  archive_entry_copy_stat(entry, &st);
  archive_entry_set_pathname(entry, source.name.c_str());
  archive_entry_set_uid(entry, 0);
  archive_entry_set_gid(entry, 0);
  int fd = -1;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(source.path.c_str(), target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    archive_entry_set_symlink(entry, target);
  } else if (S_ISREG(st.st_mode)) {
    // Opened before the header is written, so that an unreadable file leaves no member without
    // data behind.
    fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      archive_entry_free(entry);
      return Stop(ARCHIVER_ERROR_NOT_FOUND, "cannot read " + source.path + ": " + std::strerror(errno));
    }
  } else if (!S_ISDIR(st.st_mode)) {
    archive_entry_free(entry);
    log_.Line("skipped " + source.name + ": not a file, folder or link");
    return true;
  }
  bool ok = archive_write_header(writer_, entry) >= ARCHIVE_WARN;
  archive_entry_free(entry);
  if (!ok) {
    if (fd >= 0) close(fd);
    return Stop(ARCHIVER_ERROR_WRITE, "cannot write " + source.name + ": " + ErrorText(writer_));
  }
  if (fd >= 0) {
    std::vector<char> buffer(kBlock);
    for (;;) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0 || !budget_.AddBytes(static_cast<uint64_t>(n)) ||
          archive_write_data(writer_, buffer.data(), static_cast<size_t>(n)) < 0) {
        close(fd);
        if (n >= 0 && budget_.Exceeded()) return Stop(ARCHIVER_ERROR_BUDGET, budget_.Reason());
        return Stop(ARCHIVER_ERROR_WRITE, "cannot pack " + source.name);
      }
    }
    close(fd);
  }
  log_.Line("added " + source.name);
  return true;
}

int Packer::Run(bool removing) {
  if (command_.destination.empty()) {
    char cwd[4096];
    base_ = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
  } else {
    // Names are joined to the base by plain concatenation, so a destination has to end in "/".
    base_ = command_.destination;
  }
  // Needed for removal above all: Selected takes an empty list to match whatever it is given,
  // which would empty the archive.
  if (command_.members.empty()) {
    log_.Line(removing ? "no members named to remove" : "no files named to pack");
    return ARCHIVER_ERROR_COMMAND;
  }
  if (!removing) Collect();
  // A refused name still lets the rest be packed; on another code the run ends before the archive
  // is touched.
  if (code_ != ARCHIVER_OK && code_ != ARCHIVER_ERROR_UNSAFE) return code_;
  if (!removing && sources_.empty()) {
    log_.Line("nothing to pack");
    return Worse(code_, ARCHIVER_ERROR_NO_MATCH);
  }
  struct stat st;
  bool exists = stat(command_.archive.c_str(), &st) == 0;
  if (removing && !exists) {
    log_.Line("cannot open " + command_.archive);
    return ARCHIVER_ERROR_NOT_FOUND;
  }
  std::string temp;
  if (!OpenWriter(&temp)) {
    if (writer_) archive_write_free(writer_);
    return code_;
  }
  bool ok = true;
  bool removedAny = false;
  std::set<std::string> kept;
  if (exists && (options_.keepExisting || removing)) ok = CopyOld(&kept, removing, &removedAny);
  for (const Source& source : sources_) {
    if (!ok) break;
    ok = WriteSource(source);
  }
  // Closing writes the end of the archive (the ZIP directory, the last tar blocks), so a failure
  // here means an incomplete file. The `ok` test keeps a second error from being logged over the
  // first.
  if (archive_write_close(writer_) != ARCHIVE_OK && ok) ok = Stop(ARCHIVER_ERROR_WRITE, ErrorText(writer_));
  archive_write_free(writer_);
  writer_ = nullptr;
  // The data must be on disk before the rename; otherwise a power loss could leave the archive's
  // name on a file without its contents.
  if (ok && fsync(fd_) != 0)
    ok = Stop(ARCHIVER_ERROR_WRITE, std::string("cannot write: ") + std::strerror(errno));
  close(fd_);
  // rename swaps the files in one step, so a reader sees the old archive or the new one and not a
  // half-written one.
  if (ok && rename(temp.c_str(), command_.archive.c_str()) != 0) {
    ok = Stop(ARCHIVER_ERROR_WRITE, "cannot replace " + command_.archive + ": " + std::strerror(errno));
  }
  if (!ok) {
    unlink(temp.c_str());
    return code_;
  }
  // Nothing matched, yet the archive has been rewritten with the members it had; the code tells
  // the caller.
  if (removing && !removedAny) return Worse(code_, ARCHIVER_ERROR_NO_MATCH);
  return code_;
}

}  // namespace

int Pack(const PackOptions& options, const ParsedCommand& command, OutputLog& log) {
  Utf8Locale locale;
  Packer packer(options, command, log);
  return packer.Run(false);
}

int Remove(const PackOptions& options, const ParsedCommand& command, OutputLog& log) {
  Utf8Locale locale;
  Packer packer(options, command, log);
  return packer.Run(true);
}

}  // namespace archiver::la
