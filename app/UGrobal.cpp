#include "app/UGrobal.h"

#include <vector>

#include "platform/win/Files.h"
#include "platform/win/FolderTree.h"
#include "platform/win/Paths.h"

std::string AddBackslash(const std::string& Path) {
  if (!Path.empty() && win::IsPathDelimiter(Path, Path.size() - 1)) return Path;
  return Path + win::PathDelim;
}

void ClearFolder(const std::string& Folder) {
  // Emptied through open folder handles, so a tree deeper than any path the
  // system takes still goes, and no link is followed at any depth.
  win::EmptyFolderTree(Folder);
}

namespace {

// One walk of FindFiles for several masks: the matches of mask m go to
// found[m], in the order FindFiles(Folder, mask m) would append them.
void FindInto(const std::string& Folder, const std::vector<std::string>& Masks,
              std::vector<std::vector<std::string>>& found) {
  const std::string Dir = AddBackslash(Folder);
  constexpr win::DWORD kSkipped = win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM;

  // One listing of the folder gives both its subfolders and its matches; the
  // subfolders' matches come first, then the folder's own, each part in the
  // listing's order. Only real folders are entered: a file has nothing inside
  // it, and a symbolic link is never a folder, so no link is followed. Only
  // the kind of each entry matters here, so the search skips examining every
  // entry on its own (which a tree of many files would pay for). The search
  // ends before the subfolders are walked, so a deep tree holds one folder
  // open at a time.
  std::vector<std::string> folders;
  std::vector<std::vector<std::string>> matches(Masks.size());
  win::WIN32_FIND_DATA data;
  win::HANDLE search = win::FindFirstFileEx(Dir + "*.*", &data, win::FIND_FIRST_EX_KIND_ONLY);
  if (search == win::INVALID_HANDLE_VALUE) return;
  do {
    const std::string& name = data.cFileName;
    if ((data.dwFileAttributes & kSkipped) != 0) continue;
    if (name.empty() || name == "." || name == "..") continue;
    if ((data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0) {
      folders.push_back(name);
      continue;
    }
    for (std::size_t m = 0; m < Masks.size(); ++m) {
      if (win::MatchesMask(name, Masks[m])) matches[m].push_back(name);
    }
  } while (win::FindNextFile(search, &data));
  win::FindClose(search);

  for (const std::string& name : folders) FindInto(Dir + name, Masks, found);
  for (std::size_t m = 0; m < Masks.size(); ++m) {
    for (const std::string& name : matches[m]) found[m].push_back(Dir + name);
  }
}

}  // namespace

std::int32_t FindFiles(const std::string& Folder, const std::string& Mask, vcl::TStrings& List) {
  return FindFiles(Folder, std::vector<std::string>{Mask}, List);
}

std::int32_t FindFiles(const std::string& Folder, const std::vector<std::string>& Masks,
                       vcl::TStrings& List) {
  std::vector<std::vector<std::string>> found(Masks.size());
  FindInto(Folder, Masks, found);
  std::int32_t Count = 0;
  for (const std::vector<std::string>& paths : found) {
    for (const std::string& path : paths) {
      List.Add(path);
      ++Count;
    }
  }
  return Count;
}

void StripPrefix(const std::string& Prefix, vcl::TStrings& List) {
  const int N = List.Count();
  for (int i = 0; i < N; ++i) {
    std::string S = List.Get(i);
    const std::size_t P = Prefix.empty() ? std::string::npos : S.find(Prefix);
    if (P != std::string::npos) S.erase(P, Prefix.size());
    List.Put(i, S);
  }
}
