#include "app/UGrobal.h"

#include "platform/win/Files.h"
#include "platform/win/Paths.h"

std::string AddBackslash(const std::string& Path) {
  if (!Path.empty() && win::IsPathDelimiter(Path, Path.size() - 1)) return Path;
  return Path + win::PathDelim;
}

void ClearFolder(const std::string& Folder) {
  const std::string Dir = AddBackslash(Folder);
  win::WIN32_FIND_DATA data;
  win::HANDLE search = win::FindFirstFile(Dir + "*.*", &data);
  if (search == win::INVALID_HANDLE_VALUE) return;
  do {
    const std::string& name = data.cFileName;
    if ((data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0) {
      win::DeleteFile(Dir + name);
    } else if (name != "." && name != "..") {
      if (!win::RemoveDirectory(Dir + name)) {
        ClearFolder(Dir + name);
        win::RemoveDirectory(Dir + name);
      }
    }
  } while (win::FindNextFile(search, &data));
  win::FindClose(search);
}

std::int32_t FindFiles(const std::string& Folder, const std::string& Mask, vcl::TStrings& List) {
  const std::string Dir = AddBackslash(Folder);
  std::int32_t Count = 0;
  constexpr win::DWORD kSkipped = win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM;
  win::WIN32_FIND_DATA data;

  // Subfolder pass. Only real folders are entered: a file has nothing inside
  // it, and a symbolic link is never a folder, so no link is followed.
  // Only the kind of each entry matters here, so the searches skip examining
  // every entry on its own (which a tree of many files would pay for).
  win::HANDLE search = win::FindFirstFileEx(Dir + "*.*", &data, win::FIND_FIRST_EX_KIND_ONLY);
  if (search != win::INVALID_HANDLE_VALUE) {
    do {
      const std::string& name = data.cFileName;
      if ((data.dwFileAttributes & kSkipped) != 0 ||
          (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0)
        continue;
      if (name.empty() || name == "." || name == "..") continue;
      Count += FindFiles(Dir + name, Mask, List);
    } while (win::FindNextFile(search, &data));
    win::FindClose(search);
  }

  // File pass: the folder's own matches.
  search = win::FindFirstFileEx(Dir + Mask, &data, win::FIND_FIRST_EX_KIND_ONLY);
  if (search != win::INVALID_HANDLE_VALUE) {
    constexpr win::DWORD kNotFiles = kSkipped | win::FILE_ATTRIBUTE_DIRECTORY;
    do {
      const std::string& name = data.cFileName;
      if ((data.dwFileAttributes & kNotFiles) != 0) continue;
      if (name.empty() || name == "." || name == "..") continue;
      List.Add(Dir + name);
      ++Count;
    } while (win::FindNextFile(search, &data));
    win::FindClose(search);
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
