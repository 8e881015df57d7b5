// The play modes end to end on the headless server: what the end of a piece,
// "停止", a drop, a failed entry, the last entry and a list of one piece
// lead to in each mode, with the real player on SDL's dummy output; the
// submenu and its setting.
#include <set>

#include "platform/vcl/IniFile.h"
#include "platform/win/AppFolders.h"
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

class PlayModes : public PlaylistFixture {
 protected:
  // A piece `seconds` long whose end comes at once: a controller, no note
  // whose release would ring on.
  static std::string Short(double seconds = 0.25) {
    media::SmfTrack t;
    t.Event(0, {0xB0, 7, 100}).End(static_cast<std::uint32_t>(seconds * 960));
    const auto bytes = media::WriteSmf(0, 480, {t});
    return std::string(bytes.begin(), bytes.end());
  }
  void ChooseMode(const std::string& caption) {
    server_.Click(Fmain->Boption->Handle());
    ASSERT_TRUE(server_.ChooseSubmenuItem({"再生モード"}, caption));
  }
  unsigned PieceNow() const { return Fmain->mp->State().piece; }
  // Runs the loop until another piece opened (then returns its name, or
  // "(failed)" when the last open failed), or the piece `before` ended and
  // its end was handled, or `seconds` passed (then returns "").
  std::string NextAfter(unsigned before, double seconds) {
    PumpUntil(
        [&] {
          return PieceNow() != before ||
                 (Fmain->mp->NotifyPiece() == before && Fmain->mp->NotifyValue() == vcl::nvSuccessful);
        },
        seconds);
    server_.ProcessMessages();
    if (PieceNow() == before) return "";
    if (!Fmain->mp->Playing()) return "(failed)";
    return win::ExtractFileName(Fmain->mp->FileName());
  }
};

enum class Event { kEnd, kLast, kStop, kDrop, kFailed, kOne, kReset, kClose };

TEST_F(PlayModes, WhatEachModeStartsAfterEachKindOfEnd) {
  const std::string a = Write("a.mid", Short());
  const std::string b = Write("b.mid", Short());
  const std::string c = Write("c.mid", Short());
  const std::string text = Write("notes.txt", "text");
  const std::string bad = Write("bad.mid", "MThd but not really");
  Write("music/x.mid", Short());
  const std::vector<std::string> four = {a, text, b, c};

  struct Row {
    const char* mode;
    Event event;
    std::set<std::string> next;  // what may play next ("" nothing)
    std::set<std::size_t> boxes;
  };
  const std::set<std::string> none = {""};
  const Row rows[] = {
      {"1曲ごとに止める", Event::kEnd, none, {0}},
      {"1曲ごとに止める", Event::kOne, none, {0}},
      {"1曲ごとに止める", Event::kFailed, none, {0}},
      {"連続再生", Event::kEnd, {"b.mid"}, {0}},  // the text is passed over
      {"連続再生", Event::kLast, none, {0}},
      {"連続再生", Event::kOne, none, {0}},
      {"連続再生", Event::kFailed, {"b.mid"}, {1}},
      {"全曲リピート", Event::kEnd, {"b.mid"}, {0}},
      {"全曲リピート", Event::kLast, {"a.mid"}, {0}},
      {"全曲リピート", Event::kOne, {"a.mid"}, {0}},
      {"全曲リピート", Event::kFailed, {"b.mid"}, {1}},
      {"1曲リピート", Event::kEnd, {"a.mid"}, {0}},
      {"1曲リピート", Event::kLast, {"c.mid"}, {0}},
      {"1曲リピート", Event::kFailed, {"a.mid"}, {0}},
      {"シャッフル", Event::kEnd, {"b.mid", "c.mid"}, {0}},
      {"シャッフル", Event::kLast, {"a.mid", "b.mid"}, {0}},
      {"シャッフル", Event::kOne, {"a.mid"}, {0}},
      {"シャッフル", Event::kFailed, {"b.mid"}, {0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.mode) + " event " + std::to_string(static_cast<int>(row.event)));
    ChooseMode(row.mode);
    server_.ClearMessageBoxes();
    switch (row.event) {
      case Event::kFailed: Drop({a, bad, b}); break;
      case Event::kOne: Drop({a, text}); break;
      default: Drop(four); break;
    }
    ASSERT_EQ(Fmain->mp->FileName(), a);
    ASSERT_TRUE(Fmain->mp->Playing());
    if (row.event == Event::kLast) Select(3);
    ASSERT_TRUE(Fmain->mp->Playing());
    const std::string playing = win::ExtractFileName(Fmain->mp->FileName());
    const unsigned before = PieceNow();
    std::string next = NextAfter(before, 3);
    EXPECT_TRUE(row.next.count(next)) << "after " << playing << ": " << next;
    EXPECT_TRUE(row.boxes.count(Boxes().size())) << Boxes().size() << " boxes";
    if (next.empty()) {
      EXPECT_FALSE(Fmain->mp->Playing());
      EXPECT_EQ(win::ExtractFileName(Fmain->mp->FileName()), playing);
    } else {
      // The list shows what plays.
      ASSERT_GE(Selection(), 0);
      EXPECT_EQ(win::ExtractFileName(Items()[static_cast<std::size_t>(Selection())]), next);
    }
    Click(Fmain->BPause);
    server_.ProcessMessages();
  }
}

// "停止", a drop, the GS reset and closing (the window hidden) end a piece in
// every mode without starting another, also once the piece's own time has
// run out.
TEST_F(PlayModes, StopDropResetAndClosingStartNothingInAnyMode) {
  const std::string a = Write("a.mid", Short());
  const std::string b = Write("b.mid", Short());
  Write("music/x.mid", Short());
  ASSERT_TRUE(fs::exists(AppDir + "GSReset.mid"));
  for (const char* mode : {"連続再生", "全曲リピート", "1曲リピート", "シャッフル"}) {
    for (const Event event : {Event::kStop, Event::kDrop, Event::kReset, Event::kClose}) {
      SCOPED_TRACE(std::string(mode) + " event " + std::to_string(static_cast<int>(event)));
      ChooseMode(mode);
      Drop({a, b});
      ASSERT_TRUE(Fmain->mp->Playing());
      switch (event) {
        case Event::kStop: Click(Fmain->BPause); break;
        case Event::kDrop: Drop({tmp_ + "/music"}); break;
        case Event::kClose: Fmain->Hide(); break;
        default: Menu("GSReset"); break;
      }
      const unsigned before = PieceNow();
      // The reset file plays to its end and ends the reset.
      if (event == Event::kReset)
        ASSERT_TRUE(PumpUntil([] { return Resetting == 0 && !Fmain->mp->Playing(); }));
      EXPECT_EQ(NextAfter(before, 0.6), "");
      EXPECT_FALSE(Fmain->mp->Playing());
      EXPECT_TRUE(Boxes().empty());
      if (event == Event::kClose) Fmain->Show();
    }
  }
}

// A single dropped file is a list of its own: the repeating modes play it
// again, the others stop, and the list it left stays as it was.
TEST_F(PlayModes, ASingleDroppedFileRepeatsOnlyInTheRepeatingModes) {
  const std::string a = Write("a.mid", Short());
  const std::string b = Write("b.mid", Short());
  const std::string one = Write("one.mid", Short());
  const std::pair<const char*, std::string> rows[] = {
      {"連続再生", ""}, {"全曲リピート", "one.mid"}, {"1曲リピート", "one.mid"}, {"シャッフル", "one.mid"}};
  for (const auto& [mode, next] : rows) {
    SCOPED_TRACE(mode);
    ChooseMode(mode);
    Drop({a, b});
    Drop({one});
    const unsigned before = PieceNow();
    ASSERT_TRUE(PumpUntil(
        [&] { return Fmain->mp->NotifyPiece() == before && Fmain->mp->NotifyValue() == vcl::nvSuccessful; }));
    server_.ProcessMessages();
    EXPECT_EQ(Fmain->mp->Playing(), !next.empty());
    EXPECT_EQ(Fmain->mp->FileName(), one);
    EXPECT_EQ(Items(), (std::vector<std::string>{a, b}));
    Click(Fmain->BPause);
  }
}

// Every entry failing in a row (the one that played deleted meanwhile):
// each is told once and playing on stops.
TEST_F(PlayModes, WhenEveryEntryFailsInARowPlayingOnStops) {
  const std::string a = Write("a.mid", Short());
  const std::string bad1 = Write("bad1.mid", "x");
  const std::string bad2 = Write("bad2.mid", "y");
  for (const char* mode : {"全曲リピート", "シャッフル"}) {
    SCOPED_TRACE(mode);
    Write("a.mid", Short());
    ChooseMode(mode);
    server_.ClearMessageBoxes();
    Drop({a, bad1, bad2});
    ASSERT_TRUE(Fmain->mp->Playing());
    fs::remove(a);
    ASSERT_TRUE(PumpUntil([this] { return !Fmain->mp->Playing() && Boxes().size() >= 3; }, 3));
    server_.ProcessMessages();
    std::vector<std::string> boxes = Boxes();
    std::sort(boxes.begin(), boxes.end());
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("a.mid"), std::string::npos);
    EXPECT_NE(boxes[1].find("bad1.mid"), std::string::npos);
    EXPECT_NE(boxes[2].find("bad2.mid"), std::string::npos);
    EXPECT_FALSE(Fmain->mp->IsOpen());
  }
}

TEST_F(PlayModes, ShuffleNextAndPreviousGoAlongTheShuffledOrder) {
  std::vector<std::string> files;
  for (const char* name : {"p1.mid", "p2.mid", "p3.mid", "p4.mid", "p5.mid"})
    files.push_back(Write(name, Piece(3)));
  ChooseMode("シャッフル");
  Drop(files);
  std::vector<std::string> played = {Fmain->mp->FileName()};
  for (int i = 0; i < 4; ++i) {
    Click(Fmain->BNext);
    played.push_back(Fmain->mp->FileName());
  }
  std::vector<std::string> sorted = played;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, files);  // each once
  for (int i = 3; i >= 0; --i) {
    Click(Fmain->BPrev);
    EXPECT_EQ(Fmain->mp->FileName(), played[static_cast<std::size_t>(i)]);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PlayModes, TheSubmenuIsARadioGroupWrittenToTheSettingsAndReadAtStart) {
  const auto setting = [] {
    return vcl::TIniFile(win::SettingsFile()).ReadString("Settings", "PlayMode", "");
  };
  const std::vector<std::string> captions = {"1曲ごとに止める", "連続再生", "全曲リピート", "1曲リピート",
                                             "シャッフル"};
  const std::vector<std::string> names = {"Stop", "Continuous", "RepeatAll", "RepeatOne", "Shuffle"};
  auto checked = [&] {
    server_.Click(Fmain->Boption->Handle());
    std::vector<std::string> on;
    const win::MenuEntry* menu = server_.MenuEntry({"再生モード"});
    EXPECT_NE(menu, nullptr);
    if (menu == nullptr) return on;
    std::vector<std::string> shown;
    for (const auto& entry : menu->children) {
      EXPECT_TRUE(entry.radio) << entry.caption;
      shown.push_back(entry.caption);
      if (entry.checked) on.push_back(entry.caption);
    }
    EXPECT_EQ(shown, captions);
    server_.CloseMenu();
    return on;
  };
  EXPECT_EQ(checked(), std::vector<std::string>{"1曲ごとに止める"});  // the default
  for (std::size_t i = 0; i < captions.size(); ++i) {
    ChooseMode(captions[i]);
    EXPECT_EQ(setting(), names[i]);
    EXPECT_EQ(checked(), std::vector<std::string>{captions[i]});
  }
  ChooseMode("全曲リピート");
  vcl::Application->DestroyForms();
  vcl::Application->CreateForm(Fmain);
  EXPECT_EQ(Fmain->PlayMode(), media::PlayMode::kRepeatAll);
  // A name it does not know: the default.
  vcl::TIniFile(win::SettingsFile()).WriteString("Settings", "PlayMode", "repeat");
  vcl::Application->DestroyForms();
  vcl::Application->CreateForm(Fmain);
  EXPECT_EQ(Fmain->PlayMode(), media::PlayMode::kStop);
}

// "次" and "前" pressed hundreds of times as fast as the loop takes them,
// with seeks between, in shuffle and in continuous play: the program ends in
// one consistent state, the list's selection on the piece that plays, and
// plays on from there at the next natural end.
TEST_F(PlayModes, HundredsOfNextPressesAndSeeksLeaveOneConsistentState) {
  std::vector<std::string> pieces;
  for (char name = 'a'; name <= 'f'; ++name)
    pieces.push_back(Write(std::string(1, name) + ".mid", Short(2.0)));
  for (const char* mode : {"シャッフル", "連続再生"}) {
    SCOPED_TRACE(mode);
    ChooseMode(mode);
    server_.ClearMessageBoxes();
    Drop(pieces);
    const unsigned first = PieceNow();
    for (int i = 0; i < 300; ++i) {
      Click(i % 7 == 3 ? Fmain->BPrev : Fmain->BNext);
      if (i % 5 == 0) Fmain->mp->Seek(500 + i);
      if (i % 50 == 0) server_.ProcessMessages();
    }
    server_.ProcessMessages();
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_NE(PieceNow(), first);
    ASSERT_TRUE(Fmain->mp->Playing());
    ASSERT_GE(Selection(), 0);
    EXPECT_EQ(Items()[static_cast<std::size_t>(Selection())], Fmain->mp->FileName());
    const media::PlayerState state = Fmain->mp->State();
    EXPECT_TRUE(state.open && state.playing);
    EXPECT_EQ(state.piece, PieceNow());
    // The natural end still plays on as the mode says: the next entry, or
    // nothing after the last one in continuous play.
    const bool last = static_cast<std::size_t>(Selection()) + 1 == pieces.size();
    const bool stops = last && std::string(mode) == "連続再生";
    Fmain->mp->Seek(1900);
    const std::string next = NextAfter(PieceNow(), 5);
    if (stops) {
      EXPECT_EQ(next, "");
      EXPECT_FALSE(Fmain->mp->Playing());
    } else {
      EXPECT_FALSE(next.empty() || next == "(failed)") << next;
    }
    EXPECT_EQ(Items()[static_cast<std::size_t>(Selection())], Fmain->mp->FileName());
    Click(Fmain->BPause);
    server_.ProcessMessages();
  }
}

}  // namespace
}  // namespace playlist
