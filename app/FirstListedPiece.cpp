#include "app/FirstListedPiece.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "platform/archivers/ArchiverApi.h"
#include "platform/win/Files.h"

namespace app {

namespace {

struct ListingLess {
  bool operator()(const std::string& a, const std::string& b) const { return win::ListingNameLess(a, b); }
};

// A folder of the members' tree: its subfolders and its files by name, in
// the folder search's order.
struct Folder {
  std::map<std::string, Folder, ListingLess> folders;
  std::set<std::string, ListingLess> files;
};

// The steps of a path the unpack writes as it is: none empty, none "." or
// "..", no character it might change or read as a pattern.
bool PlainSteps(std::string_view path, std::vector<std::string>& steps) {
  steps.clear();
  if (path.empty()) return false;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '*' || c == '?' || c == '"') return false;
  }
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view step = path.substr(at, slash - at);
    if (step.empty() || step == "." || step == "..") return false;
    steps.emplace_back(step);
    at = slash + 1;
  }
  return true;
}

// The first file below `folder` that matches `mask`, as "a/b/name"; empty
// when none does.
std::string FirstMatch(const Folder& folder, const std::string& mask, const std::string& prefix) {
  for (const auto& [name, sub] : folder.folders) {
    if (name.front() == '.') continue;
    std::string found = FirstMatch(sub, mask, prefix + name + "/");
    if (!found.empty()) return found;
  }
  for (const std::string& name : folder.files) {
    if (name.front() != '.' && win::MatchesMask(name, mask)) return prefix + name;
  }
  return {};
}

}  // namespace

std::vector<ArchiveMember> ArchiveMembers(TArchiveFile& archive, win::HWND handle) {
  std::vector<ArchiveMember> members;
  TArchiver* driver = archive.Archiver();
  if (driver == nullptr) return members;
  const auto harc = driver->OpenArchive(handle, archive.FileName(), 0);
  if (harc == 0) return members;
  ARCHIVER_MEMBER_INFO info{};
  for (int found = driver->FindFirst(harc, &info, "*"); found == 0; found = driver->FindNext(harc, &info)) {
    ArchiveMember member;
    member.path.assign(info.fileName, ::strnlen(info.fileName, sizeof info.fileName));
    member.folder = (info.attributes & ARCHIVER_ATTR_DIRECTORY) != 0;
    member.link = (info.attributes & ARCHIVER_ATTR_SYMLINK) != 0;
    members.push_back(std::move(member));
  }
  driver->CloseArchive(harc);
  return members;
}

std::string FirstListedMidiMember(const std::vector<ArchiveMember>& members,
                                  const std::vector<std::string>& midiMasks) {
  Folder root;
  std::vector<std::string> steps;
  for (const ArchiveMember& member : members) {
    if (member.link || !PlainSteps(member.path, steps)) return {};
    Folder* folder = &root;
    const std::size_t folderSteps = member.folder ? steps.size() : steps.size() - 1;
    for (std::size_t i = 0; i < folderSteps; ++i) {
      if (folder->files.contains(steps[i])) return {};  // a file and a folder of one name
      folder = &folder->folders[steps[i]];
    }
    if (member.folder) continue;
    const std::string& name = steps.back();
    if (folder->folders.contains(name) || !folder->files.insert(name).second) return {};
  }
  for (const std::string& mask : midiMasks) {
    std::string found = FirstMatch(root, mask, "");
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace app
