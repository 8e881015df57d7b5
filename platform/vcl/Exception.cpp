/*
 * Fills one placeholder per call; a pattern without it comes back unchanged.
 */
#include "platform/vcl/Exception.h"

namespace vcl {

namespace {
std::string ReplaceFirst(const std::string& pattern, const char* token, const std::string& value) {
  const auto at = pattern.find(token);
  if (at == std::string::npos) return pattern;
  // The 2 is the token's length, so "%s" and "%d" fit but longer tokens would not.
  return pattern.substr(0, at) + value + pattern.substr(at + 2);
}
}  // namespace

std::string FormatMessage(const std::string& pattern, const std::string& arg) {
  return ReplaceFirst(pattern, "%s", arg);
}

std::string FormatMessage(const std::string& pattern, long long number) {
  return ReplaceFirst(pattern, "%d", std::to_string(number));
}

}  // namespace vcl
