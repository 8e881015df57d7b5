// The two hook components on the program's main window: the chain order the
// form data gives them, kept through the always-on-top switch, and the
// placement saved at exit and found again at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../HookTestSupport.h"
#include "app/Umain.h"
#include "platform/vcl/IniFile.h"

using namespace vcl;

namespace {

class MainWindowTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    std::filesystem::remove(TKSavePosIni::IniFileName());
  }
  void TearDown() override {
    HookTest::TearDown();
    Fmain = nullptr;
    std::filesystem::remove(TKSavePosIni::IniFileName());
  }

  win::HWND Start() {
    Application->CreateForm(Fmain);
    Fmain->Show();
    return Fmain->Handle();
  }

  // The window's chain: the saver, the drop target, the form.
  static void ExpectChain(win::HWND wnd) {
    EXPECT_EQ(win::GetWindowLong(wnd, win::GWL_WNDPROC), Fmain->KSavePosIni1->ObjectInstance());
    EXPECT_EQ(Fmain->KSavePosIni1->PrevWndProc(), Fmain->DropDst1->ObjectInstance());
    EXPECT_EQ(Fmain->DropDst1->PrevWndProc(), Fmain->ClassWndProc());
    EXPECT_TRUE(win::AcceptsDrops(wnd));
  }
};

}  // namespace

TEST_F(MainWindowTest, ComesBackWhereItWasAlsoAfterAlwaysOnTopWasSwitched) {
  win::HWND wnd = Start();
  ExpectChain(wnd);
  server_.Move(wnd, 300, 200);

  Fmain->N1Click(Fmain);  // always-on-top off: a new window
  EXPECT_FALSE(server_.TopMost(Fmain->Handle()));
  Application->ProcessMessages();
  wnd = Fmain->Handle();
  ExpectChain(wnd);
  server_.Move(wnd, 320, 210);
  Application->DestroyForms();
  EXPECT_EQ(TIniFile(TKSavePosIni::IniFileName()).ReadString("Bounds", "Fmain.Bounds", ""),
            "0,-1,-1,-1,-1,320,210,489,310");

  wnd = Start();
  EXPECT_EQ(server_.Bounds(wnd).left, 320);
  EXPECT_EQ(server_.Bounds(wnd).top, 210);
  ExpectChain(wnd);
}
