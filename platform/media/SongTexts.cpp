/*
 * Turns a song's raw text events into a title, a list of texts and timed lyrics. ReadSongTexts
 * first picks one encoding, finds the first note and decides whether the file is karaoke, for all
 * three steer the main pass that sorts each text to its place; only then is the title chosen.
 * KaraokeLyric and LyricEvent append to the same lyrics list. Lyrics take over the texts' times,
 * so a song shifted afterwards leaves them behind.
 */
#include "platform/media/SongTexts.h"

#include <algorithm>
#include <limits>

#include "platform/win/TextDecoder.h"

namespace media {

namespace {

constexpr std::uint8_t kText = 0x01;
constexpr std::uint8_t kCopyright = 0x02;
constexpr std::uint8_t kTrackName = 0x03;
constexpr std::uint8_t kLyric = 0x05;
constexpr std::uint8_t kMarker = 0x06;

// The count of 5 takes in the NUL, at which a plain C string would end, so NUL padding counts as
// blank.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\0", 0, 5) == std::string::npos; }

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n\0";
  const std::size_t first = s.find_first_not_of(blanks, 0, 5);
  if (first == std::string::npos) return {};
  const std::size_t last = s.find_last_not_of(blanks, std::string::npos, 5);
  return s.substr(first, last - first + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The lyrics of a karaoke file's texts.
void KaraokeLyric(const std::string& text, std::int64_t micros, std::vector<Lyric>& lyrics) {
  Lyric lyric;
  lyric.micros = micros;
  std::size_t from = 0;
  // Only one mark is taken off: "\Hello" gives "Hello" with both flags set. Spaces stay, as they
  // part the words.
  if (!text.empty() && text[0] == '\\') {
    lyric.newParagraph = lyric.newLine = true;
    from = 1;
  } else if (!text.empty() && text[0] == '/') {
    lyric.newLine = true;
    from = 1;
  }
  lyric.text = text.substr(from);
  if (lyrics.empty()) lyric.newLine = true;
  lyrics.push_back(std::move(lyric));
}

// FF 05 syllables: a line break at the end begins a line with the next.
void LyricEvent(std::string text, std::int64_t micros, bool& lineDue, std::vector<Lyric>& lyrics) {
  Lyric lyric;
  lyric.micros = micros;
  lyric.newLine = lineDue || lyrics.empty();
  std::size_t from = 0;
  while (from < text.size() && (text[from] == '\r' || text[from] == '\n')) {
    lyric.newLine = true;
    ++from;
  }
  if (from < text.size() && text[from] == '<') {
    lyric.newLine = lyric.newParagraph = true;
    ++from;
  } else if (from < text.size() && text[from] == '/') {
    lyric.newLine = true;
    ++from;
  }
  std::size_t to = text.size();
  lineDue = false;
  // "day\r" gives "day" and sets lineDue, so the next syllable opens a line; NULs are dropped
  // without doing so.
  while (to > from && (text[to - 1] == '\r' || text[to - 1] == '\n' || text[to - 1] == '\0')) {
    if (text[to - 1] != '\0') lineDue = true;
    --to;
  }
  lyric.text = text.substr(from, to - from);
  if (lyric.text.empty()) {
    lineDue = lineDue || lyric.newLine;  // a mark alone: for the next syllable
    return;
  }
  lyrics.push_back(std::move(lyric));
}

}  // namespace

void ReadSongTexts(const MidiSong& song, PieceInfo& info) {
  if (song.texts.empty()) return;
  // One encoding for the whole song.
  std::string all;
  for (const SongText& t : song.texts) {
    all += t.bytes;
    // The line feed keeps one text's last byte from running into the next one's first.
    all += '\n';
  }
  const win::TextEncoding encoding = win::DetectTextEncoding(all);
  all.clear();
  auto decode = [encoding](const std::string& bytes) {
    return win::DecodeTextAs(win::TextBody(bytes), encoding).text;
  };

  // Without a note in the song, each text counts as before the first one.
  std::int64_t firstNote = std::numeric_limits<std::int64_t>::max();
  for (const MidiEvent& e : song.events) {
    if ((e.status & 0xF0) == 0x90) {
      firstNote = e.micros;
      break;
    }
  }
  bool karaoke = false;
  bool lyricEvents = false;
  for (const SongText& t : song.texts) {
    if (t.type == kText && StartsWith(t.bytes, "@K")) karaoke = true;
    if (t.type == kLyric && !Blank(t.bytes)) lyricEvents = true;
  }
  // Real lyric events win, so that a file with both does not give its words twice as lyrics.
  karaoke = karaoke && !lyricEvents;

  std::string firstTrackName;
  std::string karaokeTitle;
  std::string firstText;
  std::size_t firstTextAt = 0;  // its place in info.texts
  bool lineDue = false;
  for (const SongText& t : song.texts) {
    // A later name on track 0 goes on to the texts below. A blank one is passed over, leaving the
    // title open for the next.
    if (t.type == kTrackName && t.track == 0 && firstTrackName.empty() && !Blank(t.bytes)) {
      firstTrackName = Trim(decode(t.bytes));
      continue;
    }
    if (t.type == kLyric) {
      if (!karaoke) LyricEvent(decode(t.bytes), t.micros, lineDue, info.lyrics);
      continue;
    }
    if (t.type == kText && karaoke) {
      if (t.bytes.size() >= 2 && t.bytes[0] == '@') {
        const char code = t.bytes[1];
        const std::string value = Trim(decode(t.bytes.substr(2)));
        if (value.empty()) continue;
        if (code == 'T' && karaokeTitle.empty()) {
          karaokeTitle = value;
        } else if (code == 'T' || code == 'I') {
          info.texts.push_back(PieceText{PieceTextKind::kText, t.track, value});
        }
        continue;
      }
      KaraokeLyric(decode(t.bytes), t.micros, info.lyrics);
      continue;
    }
    if (Blank(t.bytes)) continue;
    const std::string text = Trim(decode(t.bytes));
    if (t.type == kText && firstText.empty() && t.micros <= firstNote) {
      firstText = text;
      // The index stays right until the erase below, as info.texts only grows at its end.
      firstTextAt = info.texts.size();
    }
    PieceTextKind kind = PieceTextKind::kText;
    if (t.type == kCopyright) kind = PieceTextKind::kCopyright;
    if (t.type == kTrackName) kind = PieceTextKind::kTrackName;
    if (t.type == kMarker) kind = PieceTextKind::kMarker;
    if (t.type == kText && song.recomposer) kind = PieceTextKind::kComment;
    info.texts.push_back(PieceText{kind, t.track, text});
  }
  if (!firstTrackName.empty()) {
    info.title = firstTrackName;
  } else if (!karaokeTitle.empty()) {
    info.title = karaokeTitle;
  } else if (!firstText.empty()) {
    // The text that names the piece is its title, and no text besides.
    info.title = firstText;
    info.texts.erase(info.texts.begin() + static_cast<std::ptrdiff_t>(firstTextAt));
  }
  // Stable, so that syllables of one moment keep the order they were read in.
  std::stable_sort(info.lyrics.begin(), info.lyrics.end(),
                   [](const Lyric& a, const Lyric& b) { return a.micros < b.micros; });
}

}  // namespace media
