// TIniFile: named values in sections of a text file, in the Windows INI
// format:
//
//   ; a comment
//   [Bounds]
//   Fmain.Bounds=10,20,300,400
//
// Reading is lenient: blanks around names, around "=" and around values are
// ignored, section and key names match without regard to ASCII case, a value
// in matching double or single quotes loses them, lines starting with ";" and
// lines that are neither a section header nor a key are passed over, and both
// LF and CR LF end a line. Keys before the first section belong to no
// section. A section that appears twice is read as one; of two keys of the
// same name, the first counts.
//
// Every call opens the file afresh; nothing is cached between calls. Only a
// regular file of at most 1 MiB is read: anything else at the file's place (a
// folder, a FIFO, a device or a link to one, a larger file) reads as a
// missing file and cannot be written.
//
// A write keeps every other line as it was, builds the whole new text in a
// temporary file in the same folder, flushes it to disk, renames it over the
// old file and flushes the folder, so that a crash, a kill or a full disk
// leaves either the old file or the new one, never half of one. A writer
// killed at the wrong moment can leave its temporary file, named "." + file
// name + ".tmp" + six letters or digits, behind; the next successful write
// removes those older than a minute. When the folder takes no new file (its
// permissions) but the file itself may be written, the text is written over
// the file in place and flushed instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Persistent.h"

namespace vcl {

namespace ini {
struct Document;
}

class TIniFile : public TObject {
 public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }

  // The value of `ident` in `section`; `defaultValue` when the file, the
  // section or the key is missing or the file cannot be read.
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) const;

  // Sets `ident` in `section` to `value` (cut at its first line break),
  // creating the file, the section or the key as needed. Raises Exception
  // "<path> に書き込めません" when the file cannot be written (its folder is
  // missing or not writable, the disk is full, the file is read-only: its
  // owner has no write permission, or it cannot be read); the file is then
  // unchanged. Raises "<path> に書き込みましたが、ディスクへの保存を確認できません"
  // when the new text is in place but its folder could not be flushed.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);

  // The keys of `section` with their values, in the file's order (of two
  // keys of one name, the first); empty when the file or section is missing.
  std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;

  // Replaces the keys of `section` (wherever it appears) by `values`, in
  // their order, in one write: as WriteString, with its errors.
  void WriteSection(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);

 private:
  // Reads the file, lets `change` edit its document and writes it back.
  void Update(const std::function<void(ini::Document&)>& change);

  std::string fileName_;
};

// The INI text model, exposed so that the parser can be tested on texts
// directly. A document is its lines as they were read (terminators removed)
// plus the line ending to write them back with.
namespace ini {

struct Document {
  std::vector<std::string> lines;
  std::string lineEnd = "\r\n";
};

Document Parse(std::string_view text);
std::string Render(const Document& document);

// The value of `key` in `section`, or nothing when either is missing.
std::optional<std::string> Find(const Document& document, std::string_view section, std::string_view key);

// Sets the value of `key` in `section`: the first such key line is replaced
// by "key=value"; a new key goes after the last key of the section's first
// occurrence; a new section is appended at the end after a blank line.
void Set(Document& document, std::string_view section, std::string_view key, std::string_view value);

// The keys and values of `section`, first appearance of a key counting.
std::vector<std::pair<std::string, std::string>> Section(const Document& document, std::string_view section);

// Removes every key line of `section` and puts `values` (each cut at its
// first line break) after the section's first header, or in a new section
// at the end.
void ReplaceSection(Document& document, std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace ini

// The file read once, when this is made, under the same rules as TIniFile's
// reads: the values it held then, for a run of reads that would otherwise
// open and parse the file for each. A missing or unreadable file reads as
// empty: every value its default.
class TMemIniFile : public TObject {
 public:
  explicit TMemIniFile(const std::string& fileName);

  // As TIniFile::ReadString, from the text read when this was made.
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) const;

 private:
  ini::Document document_;
};

}  // namespace vcl
