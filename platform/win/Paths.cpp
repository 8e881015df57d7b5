#include "platform/win/Paths.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win/CodePage.h"

namespace win {

namespace {

// The index of the last separator of `s` that stands by itself, or npos.
std::size_t LastDelimiter(std::string_view s) {
  for (std::size_t i = s.size(); i > 0; --i) {
    if (IsPathDelimiter(s, i - 1)) return i - 1;
  }
  return std::string_view::npos;
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == PathDelim; }

bool IsPathDelimiter(std::string_view s, std::size_t index) {
  return index < s.size() && s[index] == PathDelim && !IsTrailByte(s, index);
}

std::string ExpandFileName(const std::string& name) {
  if (name.empty()) return name;
  const std::string full = IsAbsolutePath(name) ? name : CurrentFolder() + PathDelim + name;
  // Split at the separators, drop empty and "." steps, let ".." take back the
  // step before it (never above the root), and join again.
  std::vector<std::string_view> steps;
  const std::string_view view(full);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= view.size(); ++i) {
    if (i < view.size() && !IsPathDelimiter(view, i)) continue;
    const std::string_view step = view.substr(start, i - start);
    start = i + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string result;
  for (const auto step : steps) {
    result += PathDelim;
    result += step;
  }
  // A name that ended in a separator keeps it, as a folder name does.
  if (result.empty() || IsPathDelimiter(view, view.size() - 1)) result += PathDelim;
  return result;
}

std::string ExtractFilePath(const std::string& path) {
  const std::size_t at = LastDelimiter(path);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string ExtractFileName(const std::string& path) {
  const std::size_t at = LastDelimiter(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::size_t nameStart = ExtractFilePath(path).size();
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const std::string current = ExtractFileExt(path);
  return path.substr(0, path.size() - current.size()) + ext;
}

}  // namespace win
