/*
 * Turns a play list into line-based text and back. Formatting escapes each string so that it
 * cannot break its line. Parsing checks the header, then splits each line into a key and a value;
 * a setting that is absent or malformed keeps the default of TSavedPlaylist, and a repeated one
 * takes its last valid value.
 */
#include "app/SavedPlaylist.h"

#include <charconv>

namespace {

constexpr std::string_view kHeader = "orvella-list 1";

// The backslash is doubled so that a name holding a real backslash followed by n is not read back
// as a line break.
std::string Escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The value of an escaped text; nothing for a NUL byte or a stray escape.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\0') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number, so "12x" is refused, as are an empty text and a value out
  // of range for Number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatSavedPlaylist(const TSavedPlaylist& list) {
  std::string text(kHeader);
  text += '\n';
  text += list.kind == TSavedPlaylist::Kind::kWork ? "kind work\n" : "kind paths\n";
  if (list.kind == TSavedPlaylist::Kind::kWork) text += "folder " + Escape(list.workFolder) + "\n";
  // The settings go before the entries because the reader stops after kMaxSavedEntries entries and
  // would miss anything below them.
  text += "selected " + std::to_string(list.selected) + "\n";
  text += "position " + std::to_string(list.positionMs) + "\n";
  const std::size_t count = list.entries.size() < kMaxSavedEntries ? list.entries.size() : kMaxSavedEntries;
  for (std::size_t i = 0; i < count; ++i) text += "entry " + Escape(list.entries[i]) + "\n";
  return text;
}

std::optional<TSavedPlaylist> ParseSavedPlaylist(std::string_view text) {
  // The cut may fall inside a line; what is left of that line has no line break, so nextLine drops
  // it.
  if (text.size() > kMaxSavedListBytes) text = text.substr(0, kMaxSavedListBytes);
  std::size_t start = 0;
  auto nextLine = [&](std::string_view& line) {
    if (start >= text.size()) return false;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A last line without its line break was cut off: not read.
      start = text.size();
      return false;
    }
    line = text.substr(start, end - start);
    start = end + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line != kHeader) return std::nullopt;
  TSavedPlaylist list;
  while (list.entries.size() < kMaxSavedEntries && nextLine(line)) {
    // Only the first space splits, so names keep their own spaces, and "entry " still gives an
    // empty entry.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, space);
    const std::string_view raw = line.substr(space + 1);
    if (key == "entry") {
      std::optional<std::string> value;
      // Unescaping at most halves a value, so more than 8192 raw bytes cannot fit 4096 and are not
      // decoded; 5000 plain bytes pass here and fail the next test.
      if (raw.size() <= 2 * kMaxSavedEntryBytes) value = Unescape(raw);
      list.entries.push_back(value && value->size() <= kMaxSavedEntryBytes ? *value : std::string());
    } else if (key == "kind") {
      if (raw == "work") list.kind = TSavedPlaylist::Kind::kWork;
      if (raw == "paths") list.kind = TSavedPlaylist::Kind::kPaths;
    } else if (key == "folder") {
      if (auto value = Unescape(raw); value && value->size() <= kMaxSavedEntryBytes) list.workFolder = *value;
    } else if (key == "selected") {
      if (auto value = ParseNumber<int>(raw); value && *value >= -1) list.selected = *value;
    } else if (key == "position") {
      if (auto value = ParseNumber<long long>(raw); value && *value >= 0) list.positionMs = *value;
    }
  }
  return list;
}
