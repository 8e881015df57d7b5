/*
 * Runs the program's two forms on the headless server and checks the main window from outside: its
 * layout, work folder, resizing, keys, popup menu and the viewer's hidden start. The fixture
 * builds both forms afresh for each test and shows only Fmain, so a test begins with the designed
 * size and an already drained message queue. Tests then act through the server as a user would,
 * with clicks, keys and drags, and read the result back from the server's windows or from the
 * form's own state. Menu commands need the popup open first, hence a click on Boption before each
 * choice.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

using namespace vcl;

namespace {

// The program's start-up on the headless server, up to the message loop.
class Umain : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    Application->SetTitle("orvella");
    // No placement saved by an earlier run, and none saved by this one: the
    // test processes run side by side and share the INI file beside them.
    std::remove(win::ChangeFileExt(Application->ExeName(), ".ini").c_str());
    // The first form created becomes the application's main form, so Fmain has to come before
    // FMemo.
    Application->CreateForm(Fmain);
    Fmain->KSavePosIni1->SetSaveBounds(false);
    Application->CreateForm(FMemo);
    Fmain->Show();
    server_.ProcessMessages();  // what start-up queued (the kept list's return)
  }
  // The global form pointers would dangle once the forms are destroyed, so they are cleared before
  // the next test's SetUp creates new ones.
  void TearDown() override {
    Application->DestroyForms();
    Fmain = nullptr;
    FMemo = nullptr;
  }
  win::HWND Main() { return Fmain->Handle(); }
  // Bounds of a child are relative to its parent, unlike those of the main window: the list stays
  // at 0, 24 wherever the window stands.
  win::RECT ListBounds() { return server_.Bounds(Fmain->LBfiles->Handle()); }

  // As a member it is constructed before SetUp and destroyed after TearDown, so the forms never
  // outlive the server that holds their windows.
  headless::HeadlessServer server_;
};

TEST_F(Umain, StartsWithTheDesignedLayout) {
  EXPECT_EQ(Application->MainForm(), Fmain);
  EXPECT_EQ(server_.Text(Main()), "Orvella 1.33");
  const win::RECT b = server_.Bounds(Main());
  EXPECT_EQ(b.left, 152);
  EXPECT_EQ(b.top, 585);
  EXPECT_EQ(b.right - b.left, 169);
  EXPECT_EQ(b.bottom - b.top, 100);
  const win::WindowInfo& w = server_.Window(Main());
  EXPECT_TRUE(server_.Shown(Main()));
  EXPECT_TRUE(server_.TopMost(Main()));
  EXPECT_TRUE(w.exStyle & win::WS_EX_TOOLWINDOW);
  EXPECT_TRUE(w.style & win::WS_THICKFRAME);
  EXPECT_EQ(w.font.name, "ＭＳ Ｐゴシック");
  EXPECT_EQ(w.font.charset, win::SHIFTJIS_CHARSET);

  // The five buttons in one row at steps of 32, then the list under them.
  const char* captions[] = {"次", "前", "停止", "再開", "設定"};
  // Each button is 33 wide at a step of 32, so neighbours share one pixel column. The last one
  // spans 128 to 161, which is exactly the list's width.
  for (int i = 0; i < 5; ++i) {
    const win::HWND button = server_.ChildByText(Main(), captions[i]);
    ASSERT_NE(button, 0u) << captions[i];
    const win::RECT r = server_.Bounds(button);
    EXPECT_EQ(r.left, 32 * i);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 33);
    EXPECT_EQ(r.bottom - r.top, 25);
  }
  const win::RECT list = ListBounds();
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.top, 24);
  EXPECT_EQ(list.right - list.left, 161);
  EXPECT_EQ(list.bottom - list.top, 49);
  EXPECT_EQ(server_.Window(Fmain->LBfiles->Handle()).itemHeight, 11);

  // Tab order: the windowed controls in creation order.
  const auto children = server_.Children(Main());
  ASSERT_EQ(children.size(), 6u);
  EXPECT_EQ(children[0], Fmain->BNext->Handle());
  EXPECT_EQ(children[1], Fmain->LBfiles->Handle());
  EXPECT_EQ(children[5], Fmain->Boption->Handle());
}

TEST_F(Umain, FormCreateRecordsTheProgramFolderAndMakesTheWorkFolder) {
  const std::string exe = win::GetModuleFileName(nullptr);
  // The +1 keeps the trailing slash, which is why file names can be appended to AppDir directly.
  EXPECT_EQ(AppDir, exe.substr(0, exe.rfind('/') + 1));
  EXPECT_EQ(Resetting, 0);
  struct stat st {};
  ASSERT_EQ(stat((AppDir + "TEST").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Width and height are held to 169 and 100 independently: 150x300 becomes 169x300. The list
// follows the resulting window, 8 narrower and 51 lower, so 300x200 gives 292x149.
TEST_F(Umain, ResizeKeepsTheSmallestSizeAndFitsTheList) {
  struct Row {
    int width, height;  // dragged to
    int wantW, wantH;   // window afterwards
    int listW, listH;   // list afterwards
  };
  const Row rows[] = {
      {120, 60, 169, 100, 161, 49},
      {300, 200, 300, 200, 292, 149},
      {150, 300, 169, 300, 161, 249},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    server_.Resize(Main(), row.width, row.height);
    const win::RECT b = server_.Bounds(Main());
    EXPECT_EQ(b.right - b.left, row.wantW);
    EXPECT_EQ(b.bottom - b.top, row.wantH);
    const win::RECT list = ListBounds();
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.top, 24);
    EXPECT_EQ(list.right - list.left, row.listW);
    EXPECT_EQ(list.bottom - list.top, row.listH);
  }
}

TEST_F(Umain, EscEndsTheProgramWhicheverControlHasTheFocus) {
  for (TWinControl* focus : std::vector<TWinControl*>{Fmain->LBfiles, Fmain->BPause, Fmain}) {
    SCOPED_TRACE(focus->Name());
    focus->SetFocus();
    server_.KeyDown(win::VK_ESCAPE);
    // The quit request is queued: the loop ends once it gets there.
    win::MSG msg;
    // Peeking with true also removes the quit message. Left in the queue, it would satisfy the
    // next round even if Esc did nothing there.
    ASSERT_TRUE(win::PeekMessage(&msg, true));
    EXPECT_EQ(msg.message, win::WM_QUIT);
  }
  // This time the quit message stays queued, so that the application's own loop takes it and sets
  // Terminated.
  server_.KeyDown(win::VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Umain, OtherKeysDoNotEndTheProgram) {
  Fmain->LBfiles->SetFocus();
  server_.PressKey('A');
  server_.PressKey(40);  // down arrow
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(Umain, SettingsOpensThePopupAtTheWindowsTopLeftWherEverItStands) {
  // The first point is the designed position, which a fixed popup position would also match; the
  // second shows that the menu follows the window.
  for (const win::POINT at : {win::POINT{152, 585}, win::POINT{400, 17}}) {
    server_.Move(Main(), at.x, at.y);
    server_.Click(Fmain->Boption->Handle());
    ASSERT_TRUE(server_.Menu().has_value());
    EXPECT_EQ(server_.Menu()->point.x, at.x);
    EXPECT_EQ(server_.Menu()->point.y, at.y);
    std::vector<std::string> captions;
    for (const auto& e : server_.Menu()->entries) captions.push_back(e.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"常に一番上に表示", "終了", "ルミノクのページに行く",
                                                  "GSReset", "再生情報", "WAVで保存...", "出力先",
                                                  "出力先 (ポートB)", "サウンドフォント...", "リセット方式",
                                                  "ループ", "パニック", "再生モード", "前回のリストを開く"}));
    EXPECT_TRUE(server_.Menu()->entries[0].checked);
    server_.CloseMenu();
  }
}

// Each switch replaces the window, so a handle taken earlier is dead and Main() has to be asked
// again. The child controls must come back with the new window, hence the count of six.
TEST_F(Umain, AlwaysOnTopSwitchesOffAndOnWithReCreation) {
  const win::HWND first = Main();
  server_.Click(Fmain->Boption->Handle());
  ASSERT_TRUE(server_.ChooseMenuItem("常に一番上に表示"));
  const win::HWND second = Main();
  EXPECT_NE(second, first);
  EXPECT_FALSE(win::IsWindow(first));
  EXPECT_FALSE(server_.TopMost(second));
  EXPECT_FALSE(Fmain->N1->Checked());
  EXPECT_TRUE(server_.Shown(second));
  EXPECT_EQ(server_.Text(second), "Orvella 1.33");
  EXPECT_EQ(server_.Children(second).size(), 6u);

  server_.Click(Fmain->Boption->Handle());
  EXPECT_FALSE(server_.Menu()->entries[0].checked);
  ASSERT_TRUE(server_.ChooseMenuItem("常に一番上に表示"));
  EXPECT_NE(Main(), second);
  EXPECT_TRUE(server_.TopMost(Main()));
  EXPECT_TRUE(Fmain->N1->Checked());
}

TEST_F(Umain, AuthorsPageGoesToTheDesktop) {
  server_.Click(Fmain->Boption->Handle());
  ASSERT_TRUE(server_.ChooseMenuItem("ルミノクのページに行く"));
  EXPECT_EQ(server_.OpenedUrls(), std::vector<std::string>{AuthorUrl});
  // A desktop that cannot open it reports nothing.
  server_.SetOpenUrlResult(false);
  server_.Click(Fmain->Boption->Handle());
  server_.ChooseMenuItem("ルミノクのページに行く");
  EXPECT_TRUE(server_.MessageBoxes().empty());
}

TEST_F(Umain, TheViewerStartsHidden) {
  EXPECT_FALSE(server_.Shown(FMemo->Handle()));
  EXPECT_EQ(server_.Text(FMemo->Handle()), "FMemo");
}

}  // namespace
