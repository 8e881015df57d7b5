// Both hook components on one form, in the main window's order. How messages
// go through the chain (the saver, then the drop target, then the form, and
// out in reverse, also after the window is re-created) is checked on both
// window servers by the message-sequence tests (tests/sequences); here, that
// a form in design mode gets no window from them.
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
