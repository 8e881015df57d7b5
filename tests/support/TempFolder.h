// A fresh folder under the system's temporary folder for one test, removed
// with everything in it (never following a link) when the test ends. Helpers
// create the small trees that the file tests need. The one temporary folder
// of every test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvella-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    // Give every folder its write and search bits back so that the removal
    // also works for a user who is not root.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path, without a trailing separator.
  const std::string& Path() const { return path_; }
  // The path of `relative` inside the folder.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  std::string Path(const std::string& relative) const { return *this / relative; }

  // Creates a file (and its parent folders) holding `content`.
  std::string File(const std::string& relative, const std::string& content = "x") const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + full);
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + full);
    return full;
  }
  std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    return File(relative, std::string(bytes.begin(), bytes.end()));
  }
  std::string Folder(const std::string& relative) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(full);
    return full;
  }
  std::string Link(const std::string& relative, const std::string& target) const {
    const std::string full = *this / relative;
    if (::symlink(target.c_str(), full.c_str()) != 0) throw std::runtime_error("cannot link " + full);
    return full;
  }
  bool Exists(const std::string& relative) const {
    struct stat st {};
    return ::lstat((*this / relative).c_str(), &st) == 0;
  }

 private:
  std::string path_;
};

// Every path below `root`, relative to it, sorted (links not followed).
inline std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    out.push_back(std::filesystem::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace testing_support
