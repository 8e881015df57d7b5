// The command language of the archiver libraries: splitting a command line
// into words, reading "@" response files and sorting the words into the
// command word, switches, the archive, the destination folder and members.
//
// A command line looks like
//   x -+ -x1  "/m/song.lzh" "/p/TEST/"
//   x --use-directory=1 -z  -f "/m/a.tgz" -o "/p/TEST/"
// Words are separated by blanks (runs of blanks count as one). A double quote
// starts and ends a quoted stretch inside a word, so "/m/a b.zip" and
// "-w/tmp/" are single words without their quotes. Inside a quoted stretch
// two quotes in a row stand for one quote character: "/m/say ""hi"".lzh" is
// the name /m/say "hi".lzh. A line without quotes reads as before. A word starting with "-"
// is a switch (quoted or not); any other word is a file word. A file word
// starting with "@" names a response file whose lines are member names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace archiver {

struct Word {
  std::string text;     // the word without its quotes
  bool quoted = false;  // some part of it was quoted
};

// Splits a command line into words. An unbalanced quote runs to the end of
// the line.
std::vector<Word> SplitWords(std::string_view line);

// Reads a response file: one name a line, optionally in double quotes (with
// the doubled-quote escape; a quoted stretch may span line ends), lines ended
// by CR LF or LF; blank lines are skipped. False (and `error` set) when
// the file cannot be read.
bool ReadResponseFile(const std::string& path, std::vector<std::string>* names, std::string* error);

// What a library accepts: its command words and the switches that take the
// next word as their value (tar's "-f" and "-o").
struct CommandSyntax {
  std::vector<std::string> commands;  // matched exactly, in the first word
  // When the first word is no command: use this command word instead, or
  // refuse the line when it is empty.
  std::string defaultCommand;
  std::vector<std::string> valueSwitches;
};

struct ParsedCommand {
  std::string command;                // the command word as written
  std::vector<std::string> switches;  // switch words in order ("-x1", "-j")
  // Switches of CommandSyntax::valueSwitches with the word that followed.
  std::vector<std::pair<std::string, std::string>> values;
  std::string archive;               // the archive's path
  std::string destination;           // the folder word, ends in "/"; empty if none
  std::vector<std::string> members;  // member names, response files read

  // True when the exact switch word appears.
  bool Has(std::string_view word) const;
  // The rest of the last switch that starts with `prefix` ("--use-directory="
  // gives "1"); nullopt when none does.
  std::optional<std::string> Value(std::string_view prefix) const;
  // The word that followed the last value switch `name` ("-f").
  std::optional<std::string> Argument(std::string_view name) const;
};

// Sorts a command line into a ParsedCommand. The archive is the value of
// "-f" when the syntax has that switch and it was given, else the first file
// word. The destination is the value of "-o" when the syntax has that value
// switch and it was given, else the file word right after the archive when
// it ends in "/".
// The remaining file words are members ("@name" words are replaced by the
// names in that file). Returns 0, or ARCHIVER_ERROR_COMMAND (no command, no
// archive) or ARCHIVER_ERROR_NOT_FOUND (unreadable response file) with
// `error` set.
int ParseCommand(std::string_view line, const CommandSyntax& syntax, ParsedCommand* out, std::string* error);

}  // namespace archiver
