// Both hook components on one form, in the main window's order: the drop
// target first, the position saver last. The saver's hook goes in after the
// drop target's final installation, so every message reaches the saver, then
// the drop target, then the form; both come out in the reverse order, also
// after the window has been re-created.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HookTestSupport.h"

using namespace vcl;

namespace {

using Names = std::vector<std::string>;

class ChainTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    Application->CreateForm(form_);
    form_->Show();
  }

  // What a probe message and a drop went through.
  sequences::Sequence Probe() {
    Trace().clear();
    win::SendMessage(form_->Handle(), kProbe, 0, 0);
    server_.Drop(form_->Handle(), {"/tmp/a.mid"}, win::POINT{1, 1});
    return Trace();
  }

  TTwoHookForm* form_ = nullptr;
};

}  // namespace

TEST_F(ChainTest, MessagesReachTheSaverThenTheDropTargetThenTheForm) {
  const win::HWND wnd = form_->Handle();
  EXPECT_EQ(win::GetWindowLong(wnd, win::GWL_WNDPROC), form_->saver->ObjectInstance());
  EXPECT_EQ(form_->saver->PrevWndProc(), form_->drop->ObjectInstance());
  EXPECT_EQ(form_->drop->PrevWndProc(), form_->ClassWndProc());
  // The drop target keeps WM_DROPFILES: the form never sees it.
  EXPECT_SEQUENCE(kProbeAndDropThroughBothHooks, Probe());
  EXPECT_EQ(form_->drops, Names{"/tmp/a.mid"});

  Trace().clear();
  Application->DestroyForms();
  EXPECT_SEQUENCE(kDestroyedThroughBothHooks, Trace());
  EXPECT_EQ(TMemoryPos::Store()["Fmain"], "0,-1,-1,-1,-1,100,100,400,300");
}

TEST_F(ChainTest, OrderSurvivesRecreation) {
  for (TFormStyle style : {fsStayOnTop, fsNormal}) {
    SCOPED_TRACE(style == fsStayOnTop ? "on top" : "normal");
    const win::HWND old = form_->Handle();
    Trace().clear();
    form_->SetFormStyle(style);
    // The old window: both hooks were out before the form saw WM_DESTROY.
    EXPECT_SEQUENCE(kDestroyedThroughBothHooks, Trace());
    EXPECT_NE(form_->Handle(), old);
    Application->ProcessMessages();
    EXPECT_SEQUENCE(kProbeAndDropThroughBothHooks, Probe());
  }
  server_.Move(form_->Handle(), 20, 30);
  Trace().clear();
  Application->DestroyForms();
  EXPECT_SEQUENCE(kDestroyedThroughBothHooks, Trace());
  EXPECT_EQ(TMemoryPos::Store()["Fmain"], "0,-1,-1,-1,-1,20,30,320,230");
}

TEST_F(ChainTest, DesignModeTouchesNoWindow) {
  auto* form = new TForm(Application);
  auto* drop = new TDropDst(form);
  auto* saver = new TKSavePosIni(form);
  form->SetDesigning(true);
  const std::size_t windows = win::EnumWindows().size();
  for (TComponent* c : {static_cast<TComponent*>(drop), static_cast<TComponent*>(saver)}) c->BeginLoading();
  drop->SetTarget(htForm);
  drop->SetAcceptDrop(false);
  saver->SetResumeIconic(true);
  drop->EndReading();
  saver->EndReading();
  drop->Loaded();
  saver->Loaded();
  drop->SetControl(form);
  saver->SetForm(nullptr);
  saver->SetForm(form);
  EXPECT_FALSE(form->HandleAllocated());
  EXPECT_EQ(drop->HookedWnd(), 0u);
  EXPECT_EQ(saver->HookedWnd(), 0u);
  EXPECT_EQ(win::EnumWindows().size(), windows);
  delete form;
  EXPECT_EQ(win::EnumWindows().size(), windows);
}
