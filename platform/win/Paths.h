// Path rules of the host, in one place. The system's code uses these and never
// a literal separator: on Linux "/" separates and a path is absolute when it
// starts with "/". Every test for a separator is double-byte aware (a
// separator byte that is the second byte of a two-byte character is part of
// that character).
#pragma once

#include <string>
#include <string_view>

namespace win {

constexpr char PathDelim = '/';

// True when the path is absolute on this host.
bool IsAbsolutePath(std::string_view path);

// True when byte `index` of `s` is a path separator by itself.
bool IsPathDelimiter(std::string_view s, std::size_t index);

// A relative name expanded against the current folder; "." and ".." steps
// resolved textually. An absolute name is only normalised.
std::string ExpandFileName(const std::string& name);

// The folder part of a path, up to and including its last separator.
std::string ExtractFilePath(const std::string& path);

// The name part of a path, everything after its last separator.
std::string ExtractFileName(const std::string& path);

// The extension: from the last "." after the last separator, dot included;
// empty when there is none.
std::string ExtractFileExt(const std::string& path);

// The path with its extension replaced by `ext` (appended when it has none).
std::string ChangeFileExt(const std::string& path, const std::string& ext);

}  // namespace win
