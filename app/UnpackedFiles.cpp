#include "app/UnpackedFiles.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/UGrobal.h"
#include "platform/win/Files.h"
#include "platform/win/Paths.h"

namespace {

namespace fs = std::filesystem;

// Every entry below `folder`, relative to it, in the order of a walk that
// lists a folder before what it holds. Links are entries; none is followed.
template <typename Visit>
void Walk(const std::string& folder, Visit visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Lexically: resolving would follow a link to where it leads.
    const std::string entry = it->path().lexically_relative(folder).string();
    if (!visit(entry, it)) it.disable_recursion_pending();
  }
}

}  // namespace

TUnpackedFiles::TUnpackedFiles(std::string folder) : folder_(std::move(folder)) {
  Walk(folder_, [this](const std::string& entry, fs::recursive_directory_iterator&) {
    before_[entry] = win::IdentifyFile(folder_ + win::PathDelim + entry);
    return true;
  });
}

bool TUnpackedFiles::IsNew(const std::string& entry) const {
  const auto it = before_.find(entry);
  return it == before_.end() || !(it->second == win::IdentifyFile(folder_ + win::PathDelim + entry));
}

void TUnpackedFiles::RemoveAdded() const {
  // The topmost new entries: a new folder goes with everything in it.
  std::vector<std::pair<std::string, bool>> added;  // entry, is a real folder
  Walk(folder_, [&](const std::string& entry, fs::recursive_directory_iterator& it) {
    if (before_.count(entry) != 0) return true;
    std::error_code ec;
    added.emplace_back(entry, it->symlink_status(ec).type() == fs::file_type::directory);
    return false;
  });
  for (const auto& [entry, folder] : added) {
    const std::string path = folder_ + win::PathDelim + entry;
    if (folder) {
      ClearFolder(path);
      win::RemoveDirectory(path);
    } else {
      win::DeleteFile(path);
    }
  }
}
