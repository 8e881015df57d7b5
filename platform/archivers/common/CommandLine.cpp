/*
 * Turns a command line into a ParsedCommand. ParseCommand splits the line into words, settles the
 * command word, parts switches from file words, and then hands out the file words by position:
 * archive, destination, members. Names from response files join the members in place. Has, Value
 * and Argument query the result afterwards.
 */
#include "platform/archivers/common/CommandLine.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/archivers/ArchiverApi.h"

namespace archiver {

std::vector<Word> SplitWords(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Without this, blanks at the end of the line would add an empty word.
    if (i >= line.size()) break;
    Word word;
    bool inQuote = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      // Has to be tested before the plain quote, which would otherwise close the stretch at the
      // first of the two.
      if (c == '"' && inQuote && i + 1 < line.size() && line[i + 1] == '"') {
        word.text += '"';  // a doubled quote inside quotes is one quote
        ++i;
      } else if (c == '"') {
        inQuote = !inQuote;
        word.quoted = true;
      } else if (!inQuote && (c == ' ' || c == '\t')) {
        break;
      } else {
        word.text += c;
      }
    }
    // A bare "" is kept as an empty word with quoted set, so it still takes up a position among
    // the file words.
    words.push_back(std::move(word));
  }
  return words;
}

bool ReadResponseFile(const std::string& path, std::vector<std::string>* names, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the response file " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One name runs to the end of its line; quotes work as in a command line,
  // so a quoted stretch may hold blanks, quotes (doubled) and line breaks.
  // Blanks, tabs and CRs outside quotes at either end are not part of it.
  std::size_t i = 0;
  while (i < text.size()) {
    std::string name;
    // Both marks are offsets into name, not text, because quote marks are dropped on the way.
    std::size_t keepFrom = std::string::npos;  // first byte that stays
    std::size_t keepTo = 0;                    // one past the last byte that stays
    bool inQuote = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"' && inQuote && i + 1 < text.size() && text[i + 1] == '"') {
        name += '"';
        ++i;
      } else if (c == '"') {
        inQuote = !inQuote;
        continue;
      } else if (!inQuote && c == '\n') {
        // Steps over the line end before leaving; otherwise the outer loop would meet the same
        // byte forever.
        ++i;
        break;
      } else {
        name += c;
        // The blank is stored but keepTo stays behind, so it survives only if a kept character
        // follows. The line " a b " gives keepFrom 1 and keepTo 4, hence "a b".
        if (!inQuote && (c == ' ' || c == '\t' || c == '\r')) continue;
      }
      if (keepFrom == std::string::npos) keepFrom = name.size() - 1;
      keepTo = name.size();
    }
    if (keepFrom == std::string::npos) continue;  // a blank line, or "" alone
    names->push_back(name.substr(keepFrom, keepTo - keepFrom));
  }
  return true;
}

bool ParsedCommand::Has(std::string_view word) const {
  return std::find(switches.begin(), switches.end(), word) != switches.end();
}

std::optional<std::string> ParsedCommand::Value(std::string_view prefix) const {
  // Searches from the back so that a repeated switch takes its last value: "--max-bytes=5
  // --max-bytes=9" gives "9".
  for (auto it = switches.rbegin(); it != switches.rend(); ++it) {
    if (it->size() >= prefix.size() && std::string_view(*it).substr(0, prefix.size()) == prefix) {
      return it->substr(prefix.size());
    }
  }
  return std::nullopt;
}

std::optional<std::string> ParsedCommand::Argument(std::string_view name) const {
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

namespace {

bool Contains(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A lone "-" counts as a file word.
bool IsSwitch(const Word& word) { return word.text.size() > 1 && word.text[0] == '-'; }

}  // namespace

int ParseCommand(std::string_view line, const CommandSyntax& syntax, ParsedCommand* out, std::string* error) {
  *out = ParsedCommand{};
  std::vector<Word> words = SplitWords(line);
  std::size_t i = 0;
  if (!words.empty() && !words[0].quoted && Contains(syntax.commands, words[0].text)) {
    out->command = words[0].text;
    i = 1;
  } else if (!syntax.defaultCommand.empty()) {
    // i stays 0 here, so the first word is still sorted below as a switch or file word.
    out->command = syntax.defaultCommand;
  } else {
    *error = words.empty() ? "empty command line" : "unknown command '" + words[0].text + "'";
    return ARCHIVER_ERROR_COMMAND;
  }

  std::vector<std::string> files;
  for (; i < words.size(); ++i) {
    const Word& word = words[i];
    if (IsSwitch(word) && Contains(syntax.valueSwitches, word.text)) {
      // The next word is taken whatever it looks like, even with a leading "-"; at the end of the
      // line the value is empty.
      std::string value = i + 1 < words.size() ? words[++i].text : std::string();
      out->values.emplace_back(word.text, std::move(value));
    } else if (IsSwitch(word)) {
      out->switches.push_back(word.text);
    } else {
      files.push_back(word.text);
    }
  }

  std::size_t next = 0;
  // With "-f" given, next stays 0 and the first file word can be the destination. Otherwise "-x
  // a.cab out/ b.mid" yields archive "a.cab", destination "out/" and member "b.mid".
  if (auto archive = out->Argument("-f"); archive && Contains(syntax.valueSwitches, "-f")) {
    out->archive = *archive;
  } else if (!files.empty()) {
    out->archive = files[next++];
  }
  if (out->archive.empty()) {
    *error = "no archive named";
    return ARCHIVER_ERROR_COMMAND;
  }
  auto folder = Contains(syntax.valueSwitches, "-o") ? out->Argument("-o") : std::nullopt;
  if (folder) {
    // Once "-o" has a value, even an empty one, a file word ending in "/" is a member.
    out->destination = *folder;
  } else if (next < files.size() && !files[next].empty() && files[next].back() == '/') {
    out->destination = files[next++];
  }
  if (!out->destination.empty() && out->destination.back() != '/') out->destination += '/';

  for (; next < files.size(); ++next) {
    const std::string& file = files[next];
    // A lone "@" is an ordinary member name. Names read from a response file are not expanded
    // again if they start with "@".
    if (file.size() > 1 && file[0] == '@') {
      if (!ReadResponseFile(file.substr(1), &out->members, error)) return ARCHIVER_ERROR_NOT_FOUND;
    } else if (!file.empty()) {
      out->members.push_back(file);
    }
  }
  return ARCHIVER_OK;
}

}  // namespace archiver
