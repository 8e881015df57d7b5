#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"
#include "platform/win/Paths.h"

using namespace vcl;

namespace {

// "日本語のテキスト\r\n２行目" in CP932, and the same in UTF-8.
const std::string kShiftJis =
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n\x82\x51\x8d\x73\x96\xda";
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

TEST_F(Umemo, ShowsAShiftJisTextCentredWithItsPathAsCaption) {
  const std::string path = Write("readme.txt", kShiftJis);
  FMemo->ShowText(path);
  EXPECT_TRUE(server_.Shown(Viewer()));
  EXPECT_EQ(server_.Text(Viewer()), path);
  EXPECT_EQ(Shown(), kShiftJisAsUtf8);
  EXPECT_EQ(FMemo->Memo1->Lines()->Count(), 2);
  // Client 569 x 356 in a fixed tool window frame, centred on 1024 x 768.
  const win::RECT b = server_.Bounds(Viewer());
  EXPECT_EQ(b.right - b.left, 575);
  EXPECT_EQ(b.bottom - b.top, 381);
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
  server_.EditText(FMemo->Memo1->Handle(), "typed over");
  FMemo->ShowText(b);
  EXPECT_EQ(Viewer(), viewer);
  EXPECT_EQ(server_.Text(viewer), b);
  EXPECT_EQ(Shown(), "second");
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
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Terminated());

  FMemo->ShowText(Write("b.txt", "y"));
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
  FMemo->Hide();
  const std::string missing = dir_ + "/gone.txt";
  try {
    FMemo->ShowText(missing);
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
  const std::size_t limit = TFMemo::kFileLimit;
  ASSERT_EQ(limit, 16u * 1024 * 1024);
  const Row rows[] = {
      {"6 MiB of Shift-JIS hiragana", std::string(3 * 1024 * 1024, 'x'), true},
      {"16 MiB of half-width katakana", std::string(limit, '\xB6'), true},
      {"16 MiB and one byte of ASCII", std::string(limit + 1, 'a'), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FMemo->ShowText(Write("kept.txt", "kept"));
    std::string bytes = row.bytes;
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
      EXPECT_EQ(shown.size(), row.bytes.size() * 3);
      EXPECT_EQ(shown.substr(0, 3), row.bytes[0] == 'x' ? "あ" : "ｶ");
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
