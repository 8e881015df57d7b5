// The chain mechanics shared by the hook components: hooks that come out in
// order restore the window exactly; one that comes out from behind another
// stays as a pass-through, so the chain is never cut and no released
// procedure is left in a live window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hooks/HookInstance.h"
#include "platform/win/Messages.h"

namespace {

constexpr win::UINT kProbe = win::WM_USER + 50;

// A hook that records its name for each probe message and passes every
// message on to the procedure it replaced.
struct RecordingHook {
  RecordingHook(std::string n, std::vector<std::string>& s, win::HWND& w)
      : name(std::move(n)), seen(s), instance([this, &w](win::TMessage& m) {
          if (m.Msg == kProbe) seen.push_back(name);
          m.Result = win::CallWindowProc(instance.PrevWndProc(), w, m.Msg, m.WParam, m.LParam);
        }) {}
  std::string name;
  std::vector<std::string>& seen;
  THookInstance instance;
};

class HookInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classProc_ =
        win::MakeWindowProc([this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
          if (msg == kProbe) seen_.push_back("class");
          return 0;
        });
    win::CreateParams p;
    p.windowClass = win::WindowClass::Form;
    p.proc = classProc_;
    wnd_ = win::CreateWindow(p);
  }
  void TearDown() override {
    win::DestroyWindow(wnd_);
    win::FreeObjectInstance(classProc_);
  }

  std::vector<std::string> Probe() {
    seen_.clear();
    win::SendMessage(wnd_, kProbe, 0, 0);
    return seen_;
  }

  std::unique_ptr<RecordingHook> Hook(const std::string& name) {
    auto hook = std::make_unique<RecordingHook>(name, seen_, wnd_);
    hook->instance.Install(wnd_);
    return hook;
  }

  win::WNDPROC classProc_ = 0;
  win::HWND wnd_ = 0;
  std::vector<std::string> seen_;
};

}  // namespace

TEST_F(HookInstanceTest, HooksRemovedInReverseOrderRestoreTheClassProcedure) {
  auto a = Hook("a");
  auto b = Hook("b");
  EXPECT_EQ(Probe(), (std::vector<std::string>{"b", "a", "class"}));
  b->instance.Remove();
  a->instance.Remove();
  EXPECT_EQ(win::GetWindowLong(wnd_, win::GWL_WNDPROC), classProc_);
  EXPECT_EQ(a->instance.Window(), 0u);
  EXPECT_EQ(Probe(), (std::vector<std::string>{"class"}));
}

TEST_F(HookInstanceTest, HookRemovedFromBehindAnotherLeavesThatOneInTheChain) {
  auto a = Hook("a");
  auto b = Hook("b");
  const win::WNDPROC left = a->instance.Proc();
  a->instance.Remove();
  // b still reaches the class procedure through a's old value, which no
  // longer calls a; a has a fresh value for its next window.
  EXPECT_EQ(Probe(), (std::vector<std::string>{"b", "class"}));
  EXPECT_NE(a->instance.Proc(), left);
  EXPECT_TRUE(win::IsWindowProc(left));

  // Destroying a's component (its instance) keeps the pass-through alive.
  a.reset();
  EXPECT_EQ(Probe(), (std::vector<std::string>{"b", "class"}));
  b->instance.Remove();
  EXPECT_EQ(win::GetWindowLong(wnd_, win::GWL_WNDPROC), left);
  EXPECT_EQ(Probe(), (std::vector<std::string>{"class"}));

  // The pass-through goes with the window's last message.
  win::DestroyWindow(wnd_);
  EXPECT_FALSE(win::IsWindowProc(left));
}

TEST_F(HookInstanceTest, RemoveAfterTheWindowIsGoneTouchesNothing) {
  auto a = Hook("a");
  const win::WNDPROC proc = a->instance.Proc();
  win::DestroyWindow(wnd_);
  a->instance.Remove();
  EXPECT_EQ(a->instance.Window(), 0u);
  EXPECT_EQ(a->instance.Proc(), proc);
  a.reset();
  EXPECT_FALSE(win::IsWindowProc(proc));
}

TEST_F(HookInstanceTest, InstallOnAnotherWindowLeavesTheFirst) {
  auto a = Hook("a");
  win::CreateParams p;
  p.windowClass = win::WindowClass::Form;
  const win::HWND other = win::CreateWindow(p);
  EXPECT_TRUE(a->instance.Install(other));
  EXPECT_EQ(win::GetWindowLong(wnd_, win::GWL_WNDPROC), classProc_);
  EXPECT_EQ(win::GetWindowLong(other, win::GWL_WNDPROC), a->instance.Proc());
  EXPECT_FALSE(a->instance.Install(0x7FFFFFFF));
  EXPECT_EQ(a->instance.Window(), 0u);
  EXPECT_EQ(win::GetWindowLong(other, win::GWL_WNDPROC), 0);
  win::DestroyWindow(other);
}
