#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/Paths.h"
#include "platform/win/WindowServer.h"

using namespace vcl;

namespace {

// "日本語のテキスト\r\n２行目" in CP932, and the same in UTF-8.
const std::string kShiftJis =
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n\x82\x51\x8d\x73\x96\xda";
// Line breaks come back from the memo as a bare \n, whereas DecodeText itself keeps the \r\n of
// the file, as its table below shows.
const std::string kShiftJisAsUtf8 = "日本語のテキスト\n２行目";

class Umemo : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/umemo-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    Application->Initialize();
    Application->SetTitle("orvella");
    // No placement saved by an earlier run, and none saved by this one: the
    // test processes run side by side and share the INI file beside them.
    std::remove(win::ChangeFileExt(Application->ExeName(), ".ini").c_str());
    Application->CreateForm(Fmain);
    Fmain->KSavePosIni1->SetSaveBounds(false);
    Application->CreateForm(FMemo);
    FMemo->SetCodeFile(dir_ + "/codes.ini");
    Fmain->Show();
  }
  void TearDown() override {
    Application->DestroyForms();
    Fmain = nullptr;
    FMemo = nullptr;
    std::string cmd = "rm -rf '" + dir_ + "'";
    std::system(cmd.c_str());
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  win::HWND Viewer() { return FMemo->Handle(); }
  // Opens the memo's context menu, as the right button does.
  bool RightClick() { return win::ReportContextMenu(FMemo->Memo1->Handle(), win::POINT{300, 200}); }
  std::string Checked() {
    const win::MenuEntry* code = server_.MenuEntry({"文字コード"});
    std::string checked;
    for (const win::MenuEntry& e : code ? code->children : std::vector<win::MenuEntry>{})
      if (e.checked) checked += e.caption;
    return checked;
  }
  std::string Shown() { return server_.Text(FMemo->Memo1->Handle()); }

  headless::HeadlessServer server_;
  std::string dir_;
};

// The readme of kShiftJis in the other encodings of its time, as the viewer
// shows it; a trailing Ctrl-Z is no part of the text.
TEST_F(Umemo, ShowsTextsInEveryEncodingOfTheirTime) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row rows[] = {
      {"CP932 with Ctrl-Z", kShiftJis + "\x1A"},
      {"EUC-JP",
       "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8\r\n\xA3\xB2\xB9\xD4\xCC\xDC"},
      {"JIS", "\x1B$BF|K\\8l$N%F%-%9%H\x1B(B\r\n\x1B$B#29TL\\\x1B(B"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + kShiftJisAsUtf8},
      {"UTF-16 with byte-order mark", std::string("\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A\x6E\x30\xC6\x30\xAD\x30"
                                                  "\xB9\x30\xC8\x30\n\0\x12\xFF\x4C\x88\xEE\x76",
                                                  26)},
  };
  for (const Row& row : rows) {
    FMemo->ShowText(Write("readme.txt", row.bytes));
    EXPECT_EQ(Shown(), kShiftJisAsUtf8) << row.name;
  }
}

// A NUL byte in the middle of a readme (a DOS editor's stray byte) does not
// end the text: what follows is shown too.
TEST_F(Umemo, ANulInTheMiddleKeepsTheRestOfTheText) {
  FMemo->ShowText(Write("nul.txt", std::string("\x93\xfa\x96\x7b\0\r\n\x82\x51\x8d\x73\x96\xda", 13)));
  const std::string shown = Shown();
  EXPECT_EQ(shown.substr(0, 6), "日本");
  EXPECT_NE(shown.find("２行目"), std::string::npos) << shown;
}

TEST_F(Umemo, ShowsAShiftJisTextCentredWithItsPathAsCaption) {
  const std::string path = Write("readme.txt", kShiftJis);
  FMemo->ShowText(path);
  EXPECT_TRUE(server_.Shown(Viewer()));
  EXPECT_EQ(server_.Text(Viewer()), path);
  EXPECT_EQ(Shown(), kShiftJisAsUtf8);
  EXPECT_EQ(FMemo->Memo1->Lines()->Count(), 2);
  // Client 569 x 356 in a fixed tool window frame, centred on 1024 x 768.
  const win::RECT b = server_.Bounds(Viewer());
  // The frame adds 6 to the client width and 25 to its height: 569 + 6 = 575 and 356 + 25 = 381.
  EXPECT_EQ(b.right - b.left, 575);
  EXPECT_EQ(b.bottom - b.top, 381);
  // Integer division rounds down: 449 / 2 gives 224, and for the top 387 / 2 gives 193.
  EXPECT_EQ(b.left, (1024 - 575) / 2);
  EXPECT_EQ(b.top, (768 - 381) / 2);
  const win::WindowInfo& memo = server_.Window(FMemo->Memo1->Handle());
  EXPECT_TRUE(memo.style & win::WS_VSCROLL);
  EXPECT_FALSE(memo.style & (win::WS_HSCROLL | win::ES_AUTOHSCROLL));  // long lines wrap
  EXPECT_TRUE(memo.font.fixedPitch);
}

TEST_F(Umemo, TwoTextsInARowShareTheWindowAndEditsAreLost) {
  const std::string a = Write("a.txt", "first");
  const std::string b = Write("b.doc", "second");
  FMemo->ShowText(a);
  const win::HWND viewer = Viewer();
  // Changes the memo as a user would, so that the next ShowText has an edit to discard.
  server_.EditText(FMemo->Memo1->Handle(), "typed over");
  FMemo->ShowText(b);
  EXPECT_EQ(Viewer(), viewer);
  EXPECT_EQ(server_.Text(viewer), b);
  EXPECT_EQ(Shown(), "second");
  // The edit must not have been written back to the first file either.
  std::ifstream in(a);
  std::string onDisk;
  std::getline(in, onDisk);
  EXPECT_EQ(onDisk, "first");
}

TEST_F(Umemo, EscReleasedHidesTheViewerAndClosedItComesBackWhereItWasMoved) {
  FMemo->ShowText(Write("a.txt", "x"));
  FMemo->Memo1->SetFocus();
  server_.KeyDown(win::VK_ESCAPE, FMemo->Memo1->Handle());
  EXPECT_TRUE(server_.Shown(Viewer()));  // only the release hides
  server_.KeyUp(win::VK_ESCAPE, FMemo->Memo1->Handle());
  EXPECT_FALSE(server_.Shown(Viewer()));
  // Esc quits the program when pressed in the main window; here the queue is drained to show that
  // the viewer's Esc does not cause that.
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Terminated());

  FMemo->ShowText(Write("b.txt", "y"));
  // The new position must survive the close: centring applies to the first showing, not to later
  // ones.
  server_.Move(Viewer(), 30, 40);
  server_.Click(FMemo->BClose->Handle());
  EXPECT_FALSE(server_.Shown(Viewer()));
  FMemo->ShowText(Write("c.txt", "z"));
  EXPECT_TRUE(server_.Shown(Viewer()));
  EXPECT_EQ(server_.Bounds(Viewer()).left, 30);
  EXPECT_EQ(server_.Bounds(Viewer()).top, 40);
}

TEST_F(Umemo, AFileThatCannotBeOpenedKeepsTextCaptionAndVisibility) {
  const std::string a = Write("a.txt", "kept");
  FMemo->ShowText(a);
  // Hidden first, so that a failing ShowText which still brought up the window would be noticed.
  FMemo->Hide();
  const std::string missing = dir_ + "/gone.txt";
  try {
    FMemo->ShowText(missing);
    // FAIL leaves the test at once. An exception of another type is not caught here and fails the
    // test as well.
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "ﾌｧｲﾙ " + missing + " は開けません");
  }
  EXPECT_EQ(Shown(), "kept");
  EXPECT_EQ(server_.Text(Viewer()), a);
  EXPECT_FALSE(server_.Shown(Viewer()));
}

TEST_F(Umemo, AMinimizedViewerIsRestoredAndRaisedByTheNextText) {
  FMemo->ShowText(Write("a.txt", "first"));
  // The position is set before minimizing, so that the restored window can be checked for
  // returning to it.
  server_.Move(Viewer(), 30, 40);
  server_.SetShowState(Viewer(), win::SW_SHOWMINIMIZED);
  Fmain->Show();  // the main window in front meanwhile
  ASSERT_TRUE(win::IsIconic(Viewer()));
  const std::string b = Write("b.txt", "second");
  FMemo->ShowText(b);
  EXPECT_FALSE(win::IsIconic(Viewer()));
  EXPECT_EQ(server_.Window(Viewer()).showState, win::SW_SHOWNORMAL);
  EXPECT_EQ(server_.Foreground(), Viewer());
  EXPECT_EQ(server_.Text(Viewer()), b);
  EXPECT_EQ(server_.Bounds(Viewer()).left, 30);
  // The form's own property has to agree with the show state on the server.
  EXPECT_EQ(FMemo->WindowState(), wsNormal);
}

TEST_F(Umemo, CapacityIsTheFilesOwnSize) {
  // Text files up to 16 MiB load, whatever their code page makes of them in
  // UTF-8 (half-width katakana take three bytes for one); a larger file is
  // refused before it is read.
  struct Row {
    const char* name;
    std::string bytes;
    bool loads;
  };
  // The limit applies to bytes on disk. Three bytes of UTF-8 per half-width katakana turn the 16
  // MiB row into 48 MiB of text, which still must load.
  const std::size_t limit = TFMemo::kFileLimit;
  ASSERT_EQ(limit, 16u * 1024 * 1024);
  const Row rows[] = {
      {"6 MiB of Shift-JIS hiragana", std::string(3 * 1024 * 1024, 'x'), true},
      {"16 MiB of half-width katakana", std::string(limit, '\xB6'), true},
      {"16 MiB and one byte of ASCII", std::string(limit + 1, 'a'), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts a known text into the memo at the start of each round, for the refused row to leave
    // untouched.
    FMemo->ShowText(Write("kept.txt", "kept"));
    std::string bytes = row.bytes;
    // An 'x' only marks the row and never reaches the file: each of the 3 Mi marks becomes one
    // two-byte hiragana, which makes the 6 MiB of the row's name.
    if (bytes[0] == 'x') {
      bytes.clear();
      for (std::size_t i = 0; i < row.bytes.size(); ++i) bytes += "\x82\xa0";  // あ
    }
    const std::string path = Write("big.txt", bytes);
    bytes.clear();
    if (row.loads) {
      FMemo->ShowText(path);
      EXPECT_EQ(server_.Text(Viewer()), path);
      const std::string shown = Shown();
      // row.bytes.size() is the number of characters in both loading rows, and each character
      // takes three bytes in UTF-8: 3 Mi hiragana give 9 MiB.
      EXPECT_EQ(shown.size(), row.bytes.size() * 3);
      EXPECT_EQ(shown.substr(0, 3), row.bytes[0] == 'x' ? "あ" : "ｶ");
      continue;
    }
    try {
      FMemo->ShowText(path);
      // Unlike FAIL this does not return, so the check of the kept text below still runs.
      ADD_FAILURE() << "no error";
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(e.Message(), "文字列の大きさが ﾒﾓ の制限を越えました");
    }
    EXPECT_EQ(Shown(), "kept");
  }
}

// A text of very many short lines is refused as a too large one is: the
// window's text control takes a block a line, and would freeze on millions.
TEST_F(Umemo, LinesAreBoundedToo) {
  const std::size_t limit = TFMemo::kLineLimit;
  struct Row {
    const char* name;
    std::string bytes;
    bool loads;
  };
  std::string lf, crlf, cr;
  for (std::size_t i = 1; i < limit; ++i) lf += "a\n", crlf += "a\r\n", cr += "a\r";
  const Row rows[] = {
      {"the most lines, LF", lf + "end", true},
      {"the most lines, CR LF", crlf + "end", true},
      {"one line more, LF", lf + "a\nend", false},
      {"one line more, lone CR", cr + "a\rend", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FMemo->ShowText(Write("kept.txt", "kept"));
    const std::string path = Write("lines.txt", row.bytes);
    if (row.loads) {
      FMemo->ShowText(path);
      EXPECT_EQ(server_.Text(Viewer()), path);
      continue;
    }
    try {
      FMemo->ShowText(path);
      ADD_FAILURE() << "no error";
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(e.Message(), "文字列の大きさが ﾒﾓ の制限を越えました");
    }
    EXPECT_EQ(Shown(), "kept");
  }
}

}  // namespace

namespace {

TEST_F(Umemo, TheMemosContextMenuChoosesTheEncodingAndRemembersItForTheText) {
  const std::string title = Write("title.txt", "\xB6\xCA");  // two kana in CP932, one kanji in EUC-JP
  FMemo->ShowText(title);
  EXPECT_EQ(Shown(), "ｶﾊ");
  ASSERT_TRUE(RightClick());
  ASSERT_TRUE(server_.Menu().has_value());
  EXPECT_EQ(server_.Menu()->point.x, 300);
  const win::MenuEntry* code = server_.MenuEntry({"文字コード"});
  ASSERT_NE(code, nullptr);
  std::vector<std::string> captions;
  for (const win::MenuEntry& e : code->children) {
    captions.push_back(e.caption);
    EXPECT_TRUE(e.radio) << e.caption;
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"自動", "Shift_JIS", "EUC-JP", "JIS", "UTF-8", "UTF-16"}));
  EXPECT_EQ(Checked(), "自動");
  ASSERT_TRUE(server_.ChooseSubmenuItem({"文字コード"}, "EUC-JP"));
  EXPECT_EQ(Shown(), "曲");
  ASSERT_TRUE(RightClick());
  EXPECT_EQ(Checked(), "EUC-JP");
  server_.CloseMenu();

  // Another text is read as the decoder tells; the first, shown again (from
  // another place, as the next archive's readme would be), as chosen.
  FMemo->ShowText(Write("other.txt", "\xB6\xCA\xB6"));
  EXPECT_EQ(Shown(), "ｶﾊｶ");
  EXPECT_EQ(FMemo->Chosen(), win::TextEncoding::kAuto);
  ASSERT_EQ(mkdir((dir_ + "/again").c_str(), 0700), 0);
  FMemo->ShowText(Write("again/title.txt", "\xB6\xCA"));
  EXPECT_EQ(Shown(), "曲");
  EXPECT_EQ(FMemo->Used(), win::TextEncoding::kEucJp);

  // Remembered in the file, for a viewer of the next run too; 自動 forgets.
  TCodeMemory next(dir_ + "/codes.ini");
  EXPECT_EQ(next.Find(TCodeMemory::KeyOf("\xB6\xCA")), win::TextEncoding::kEucJp);
  ASSERT_TRUE(RightClick());
  ASSERT_TRUE(server_.ChooseSubmenuItem({"文字コード"}, "自動"));
  EXPECT_EQ(Shown(), "ｶﾊ");
  EXPECT_EQ(next.Find(TCodeMemory::KeyOf("\xB6\xCA")), win::TextEncoding::kAuto);
}

TEST_F(Umemo, EveryChoiceReadsTheTextAgainAndABadChoiceShowsReplacements) {
  FMemo->ShowText(Write("readme.txt", kShiftJis));
  const std::string r = "\xEF\xBF\xBD";
  for (const char* choice : {"EUC-JP", "JIS", "UTF-8", "UTF-16", "Shift_JIS"}) {
    ASSERT_TRUE(RightClick());
    ASSERT_TRUE(server_.ChooseSubmenuItem({"文字コード"}, choice));
    const std::string shown = Shown();
    EXPECT_TRUE(win::IsUtf8(shown)) << choice;
    if (std::string(choice) == "UTF-8") {
      EXPECT_NE(shown.find(r), std::string::npos);
    }
  }
  EXPECT_EQ(Shown(), kShiftJisAsUtf8);
}

TEST_F(Umemo, BeforeAnyTextTheEncodingsAreDisabledAndOtherControlsKeepTheirOwnMenu) {
  ASSERT_TRUE(RightClick());
  const win::MenuEntry* code = server_.MenuEntry({"文字コード"});
  ASSERT_NE(code, nullptr);
  for (const win::MenuEntry& e : code->children) EXPECT_FALSE(e.enabled) << e.caption;
  server_.CloseMenu();
  EXPECT_FALSE(win::ReportContextMenu(FMemo->BClose->Handle(), win::POINT{0, 0}));
  EXPECT_FALSE(server_.Menu().has_value());
}

// The last 200 texts chosen by hand are kept, the latest choice first; an
// older one chosen again moves to the front.
TEST(CodeMemory, KeepsTheLast200Choices) {
  char pattern[] = "/tmp/codes-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/codes.ini";
  TCodeMemory memory(file);
  auto key = [](int i) { return TCodeMemory::KeyOf("text " + std::to_string(i)); };
  for (int i = 0; i < 200; ++i) memory.Remember(key(i), win::TextEncoding::kEucJp);
  memory.Remember(key(0), win::TextEncoding::kJis);
  memory.Remember(key(200), win::TextEncoding::kUtf16);
  EXPECT_EQ(memory.Find(key(0)), win::TextEncoding::kJis);
  EXPECT_EQ(memory.Find(key(1)), win::TextEncoding::kAuto) << "the oldest went";
  EXPECT_EQ(memory.Find(key(2)), win::TextEncoding::kEucJp);
  EXPECT_EQ(memory.Find(key(200)), win::TextEncoding::kUtf16);
  EXPECT_EQ(vcl::TIniFile(file).ReadSection("Codes").size(), 200u);
  EXPECT_NE(TCodeMemory::KeyOf("ab"), TCodeMemory::KeyOf("ba"));
  std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}

}  // namespace
