// The title, texts and lyrics of songs: standard MIDI files with Shift-JIS
// (and EUC-JP) track names, texts and lyric events, karaoke files, and a
// Recomposer song through the converter; and what a hostile file's texts
// cost.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/Piece.h"
#include "platform/media/SmfWriter.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media {
namespace {

std::string Encode(const std::string& utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t oLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}
std::string Sjis(const std::string& utf8) { return Encode(utf8, "CP932"); }

// A quarter note is 500 ms (120 bpm at 480 ticks).
SmfTrack& Note(SmfTrack& t, std::uint32_t delta, std::uint8_t key) {
  return t.Event(delta, {0x90, key, 100}).Event(480, {0x80, key, 0});
}

PieceInfoPtr InfoOf(const std::vector<std::uint8_t>& smf) {
  return Piece::FromSong(ParseMidiFile(smf), 44100).info;
}

std::vector<std::string> Texts(const PieceInfo& info, PieceTextKind kind) {
  std::vector<std::string> texts;
  for (const PieceText& t : info.texts)
    if (t.kind == kind) texts.push_back(t.text);
  return texts;
}

// "ms text" per lyric, "/" before one that begins a line, "\" before one
// that begins a paragraph.
std::vector<std::string> Lyrics(const PieceInfo& info) {
  std::vector<std::string> out;
  for (const Lyric& l : info.lyrics)
    out.push_back(std::to_string(l.micros / 1000) + " " +
                  (l.newParagraph ? "\\"
                   : l.newLine    ? "/"
                                  : "") +
                  l.text);
  return out;
}

TEST(SongTexts, TheFirstTracksNameIsTheTitleAndTheRestAreTexts) {
  SmfTrack conductor;
  conductor.Meta(0, 0x03, Sjis("夜明けのテーマ"))
      .Meta(0, 0x02, Sjis("(C) 1994 山田"))
      .Meta(0, 0x01, Sjis("GS音源用"))
      .Tempo(0, 500000)
      .Meta(960, 0x06, Sjis("サビ"))
      .End();
  SmfTrack piano;
  piano.Meta(0, 0x03, Sjis("ピアノ")).Meta(0, 0x03, "second name");
  Note(piano, 0, 60).Meta(0, 0x01, "after the first note").End();
  SmfTrack unnamed;
  unnamed.Meta(0, 0x03, "   ");
  Note(unnamed, 0, 64).End();
  const PieceInfoPtr info = InfoOf(WriteSmf(1, 480, {conductor, piano, unnamed}));
  EXPECT_EQ(info->title, "夜明けのテーマ");
  EXPECT_EQ(Texts(*info, PieceTextKind::kCopyright), std::vector<std::string>{"(C) 1994 山田"});
  EXPECT_EQ(Texts(*info, PieceTextKind::kTrackName), (std::vector<std::string>{"ピアノ", "second name"}));
  EXPECT_EQ(Texts(*info, PieceTextKind::kText),
            (std::vector<std::string>{"GS音源用", "after the first note"}));
  EXPECT_EQ(Texts(*info, PieceTextKind::kMarker), std::vector<std::string>{"サビ"});
  EXPECT_EQ(info->texts[3].text, "ピアノ");
  EXPECT_EQ(info->texts[3].track, 1);
  EXPECT_TRUE(info->lyrics.empty());
}

TEST(SongTexts, WithoutATrackNameTheFirstTextBeforeTheFirstNoteIsTheTitle) {
  struct Row {
    const char* name;
    SmfTrack track;
    std::string title;
  };
  SmfTrack before;
  before.Meta(0, 0x01, "  ").Meta(0, 0x01, Sjis("春の歌\x1A")).Meta(0, 0x01, "by someone");
  Note(before, 0, 60).End();
  SmfTrack after;
  Note(after, 0, 60).Meta(0, 0x01, "too late").End();
  SmfTrack named;  // a name in the second track names that track only
  named.Meta(0, 0x03, "Strings");
  Note(named, 0, 60).End();
  const Row rows[] = {
      {"text first", before, "春の歌"}, {"text after the note", after, ""}, {"second track", named, ""}};
  for (const Row& row : rows) {
    SmfTrack empty;
    empty.End();
    const PieceInfoPtr info =
        InfoOf(row.name == std::string("second track") ? WriteSmf(1, 480, {empty, row.track})
                                                       : WriteSmf(0, 480, {row.track}));
    EXPECT_EQ(info->title, row.title) << row.name;
  }
  SmfTrack eucTrack;  // every text of a song read in the one encoding told
  eucTrack.Meta(0, 0x03, Encode("さくら", "EUC-JP")).Meta(0, 0x05, Encode("さ", "EUC-JP"));
  Note(eucTrack, 0, 60).End();
  const PieceInfoPtr euc = InfoOf(WriteSmf(0, 480, {eucTrack}));
  EXPECT_EQ(euc->title, "さくら");
  ASSERT_EQ(euc->lyrics.size(), 1u);
  EXPECT_EQ(euc->lyrics[0].text, "さ");
}

TEST(SongTexts, LyricEventsComeWithTheirTimesAndLineBreaks) {
  SmfTrack t;
  t.Meta(0, 0x03, Sjis("さくら")).Tempo(0, 500000);
  const char* syllables[] = {"さ", "く", "ら\r", "", "\rや", "よ\n", "<い", "/の"};
  for (const char* s : syllables) Note(t.Meta(0, 0x05, Sjis(s)), 0, 60);
  t.Tempo(0, 250000);  // twice as fast from 4 s on
  Note(t.Meta(0, 0x05, Sjis("そ")), 0, 60);
  Note(t.Meta(0, 0x05, Sjis("ら")), 0, 60).End();
  const PieceInfoPtr info = InfoOf(WriteSmf(0, 480, {t}));
  EXPECT_EQ(Lyrics(*info), (std::vector<std::string>{"0 /さ", "500 く", "1000 ら", "2000 /や", "2500 よ",
                                                     "3000 \\い", "3500 /の", "4000 そ", "4250 ら"}));
}

// A karaoke file as Soft Karaoke writes it: the headers in the first track,
// the words in a track of their own.
TEST(SongTexts, AKaraokeFilesWordsAreItsLyrics) {
  SmfTrack info;
  info.Meta(0, 0x01, "@KMIDI KARAOKE FILE")
      .Meta(0, 0x01, "@V0100")
      .Meta(0, 0x01, "@I" + Sjis("歌詞入り"))
      .End();
  SmfTrack words;
  words.Meta(0, 0x03, "Words")
      .Meta(0, 0x01, "@LJAPA")
      .Meta(0, 0x01, "@T" + Sjis("ふるさと"))
      .Meta(0, 0x01, "@T" + Sjis("文部省唱歌"))
      .Meta(0, 0x01, "\\" + Sjis("う"))
      .Meta(480, 0x01, Sjis("さぎ"))
      .Meta(480, 0x01, "/" + Sjis("おいし"))
      .Meta(480, 0x01, "\\" + Sjis("かの"))
      .End();
  SmfTrack melody;
  Note(melody, 0, 60);
  Note(melody, 0, 62).End();
  const PieceInfoPtr kar = InfoOf(WriteSmf(1, 480, {info, words, melody}));
  EXPECT_EQ(kar->title, "ふるさと");
  EXPECT_EQ(Texts(*kar, PieceTextKind::kText), (std::vector<std::string>{"歌詞入り", "文部省唱歌"}));
  EXPECT_EQ(Texts(*kar, PieceTextKind::kTrackName), std::vector<std::string>{"Words"});
  EXPECT_EQ(Lyrics(*kar), (std::vector<std::string>{"0 \\う", "500 さぎ", "1000 /おいし", "1500 \\かの"}));
}

// The same songs as files, read as the player reads them: a MIDI file
// named .kar and a Recomposer song, whose title, memo, track names and
// comments come through the converter.
TEST(SongTexts, FilesOnDiskAndARecomposerSong) {
  char folder[] = "/tmp/songtexts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  SmfTrack words;
  words.Meta(0, 0x01, "@KMIDI KARAOKE FILE")
      .Meta(0, 0x01, "@T" + Sjis("赤とんぼ"))
      .Meta(0, 0x01, "/" + Sjis("ゆう"));
  Note(words, 0, 60).End();
  const std::vector<std::uint8_t> smf = WriteSmf(0, 480, {words});
  const std::string kar = std::string(folder) + "/akatombo.kar";
  std::ofstream(kar, std::ios::binary)
      .write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
  const PieceInfoPtr karInfo = Piece::Load(kar, 44100).info;
  EXPECT_EQ(karInfo->title, "赤とんぼ");
  ASSERT_EQ(karInfo->lyrics.size(), 1u);
  EXPECT_EQ(karInfo->lyrics[0].text, "ゆう");

  testing::SongRecipe s;
  s.title = Sjis("ﾖｱｹﾉ ﾃｰﾏ") + "  ";
  s.memo = {Sjis("①パソ通で公開"), Sjis("作曲：山田")};
  s.tracks.push_back(testing::SongTrack{
      0,
      0,
      0,
      0,
      Sjis("ﾋﾟｱﾉ"),
      {testing::Comment(Sjis("ここからサビ")), testing::Note(60, 48, 24), testing::End()}});
  const std::vector<std::uint8_t> song = testing::WriteSong(s);
  const std::string rcp = std::string(folder) + "/yoake.rcp";
  std::ofstream(rcp, std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  const PieceInfoPtr rcpInfo = Piece::Load(rcp, 44100).info;
  EXPECT_EQ(rcpInfo->title, "ﾖｱｹﾉ ﾃｰﾏ");
  std::vector<std::string> comments = Texts(*rcpInfo, PieceTextKind::kComment);
  ASSERT_GE(comments.size(), 3u);
  EXPECT_EQ(comments[0].rfind("①パソ通で公開", 0), 0u) << comments[0];
  EXPECT_EQ(comments[1].rfind("作曲：山田", 0), 0u) << comments[1];
  EXPECT_EQ(comments.back(), "ここからサビ");
  EXPECT_EQ(Texts(*rcpInfo, PieceTextKind::kTrackName), std::vector<std::string>{"ﾋﾟｱﾉ"});
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// Thousands of lyrics and texts of 64 KiB in every track: the song keeps at
// most kMaxSongTexts texts of at most kMaxTextBytes, kMaxSongTextBytes in
// all, and every note still plays.
TEST(SongTexts, AHostileSongsTextsCostBoundedMemory) {
  std::vector<SmfTrack> tracks(16);
  const std::string big(100 * 1024, 'x');
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].Meta(0, 0x03, big).Meta(0, 0x01, big);
    for (int k = 0; k < 1000; ++k) Note(tracks[i].Meta(0, 0x05, "la"), 0, 60 + static_cast<std::uint8_t>(i));
    tracks[i].End();
  }
  const MidiSong song = ParseMidiFile(WriteSmf(1, 480, tracks));
  EXPECT_EQ(song.texts.size(), kMaxSongTexts);
  std::size_t bytes = 0;
  for (const SongText& t : song.texts) {
    EXPECT_LE(t.bytes.size(), kMaxTextBytes);
    bytes += t.bytes.size();
  }
  EXPECT_LE(bytes, kMaxSongTextBytes);
  EXPECT_EQ(song.events.size(), 16u * 1000 * 2);
  const Piece piece = Piece::FromSong(song, 44100);
  EXPECT_EQ(piece.info->title, std::string(kMaxTextBytes, 'x'));
  EXPECT_GT(piece.info->lyrics.size(), 4000u);
  EXPECT_TRUE(piece.song.texts.empty()) << "the texts live on in the information only";
}

}  // namespace
}  // namespace media
