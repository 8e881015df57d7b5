// The drop target on the headless server: drops as a user makes them, the
// AcceptDrop switch, the hook targets and their errors, and the hook's life
// through re-creation of its window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HookTestSupport.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Drop.h"

using namespace vcl;

namespace {

// One call of the drop handler. The paths are copied out of the TStrings while the handler runs,
// so a test can compare them after the drop is finished.
struct DropEvent {
  TObject* sender = nullptr;
  std::vector<std::string> files;
  int x = 0;
  int y = 0;
};

class DropDstTest : public HookTest {
 protected:
  // The base SetUp comes first because it initializes Application, which then creates the form.
  // The form is shown before any test loads a drop target, so a test starts with a live window.
  void SetUp() override {
    HookTest::SetUp();
    Application->CreateForm(form_);
    form_->SetName("F");
    form_->SetBounds(100, 100, 300, 200);
    form_->Show();
  }

  // A drop target on the form, loaded as form data loads it.
  TDropDst* LoadDropDst(THookTarget target, TWinControl* control = nullptr, bool withHandler = true) {
    // Target and Control are set while the component is loading, so the hook goes in from the
    // loaded state, not setter by setter. Tests that call a setter on the returned object exercise
    // the other path, where the hook moves at once.
    return LoadComponent<TDropDst>(form_, "DropDst1", [&](TDropDst& d) {
      d.SetTarget(target);
      if (control != nullptr) d.SetControl(control);
      // The handler captures the fixture. TearDown destroys the form and the drop target it owns
      // while events_ and raise_ still exist.
      if (withHandler)
        d.SetOnFileDrop([this](TObject* s, TStrings* files, int x, int y) { Record(s, files, x, y); });
    });
  }

  // The event is stored before the throw, so a test can count the call even when the handler
  // raises. An empty raise_ means no throw.
  void Record(TObject* sender, TStrings* files, int x, int y) {
    DropEvent e{sender, {}, x, y};
    for (int i = 0; i < files->Count(); ++i) e.files.push_back(files->Strings(i));
    events_.push_back(e);
    if (!raise_.empty()) throw Exception(raise_);
  }

  // Counts the server's registration notices for one window, for switching on and off alike. Whole
  // lines are compared, so window 1 does not also count those of window 10.
  int AcceptNotices(win::HWND hwnd) const {
    int n = 0;
    for (const auto& line : server_.Log()) n += line == "accept-drops " + std::to_string(hwnd);
    return n;
  }

  // Freed by Application->DestroyForms in TearDown, so no test deletes it.
  TForm* form_ = nullptr;
  std::vector<DropEvent> events_;
  std::string raise_;
};

}  // namespace

TEST_F(DropDstTest, OneDropOfSeveralItemsIsOneEventWithEveryPathWholeAndInOrder) {
  TDropDst* dst = LoadDropDst(htForm);
  const win::HWND wnd = form_->Handle();
  EXPECT_EQ(dst->HookedWnd(), wnd);
  EXPECT_TRUE(server_.Window(wnd).acceptDrops);

  // Linux paths are often longer than the 260 bytes of the old buffer.
  const std::string deep = "/home/u/" + std::string(300, 'd') + "/曲.mid";
  // A short path, one of 316 bytes in UTF-8 (8 + 300 + 8) and one with a space: cutting, splitting
  // or reordering any of them breaks the comparison below.
  const std::vector<std::string> paths{"/home/u/songs", deep, "/home/u/a b.lzh"};
  ASSERT_TRUE(server_.Drop(wnd, paths, win::POINT{12, 34}));
  // A drop on the frame lies outside the client area, at negative client
  // coordinates.
  ASSERT_TRUE(server_.Drop(wnd, {"/tmp/x.mid"}, win::POINT{-3, -20}));

  // The size is asserted, not just expected, because the lines below index both events.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].sender, dst);
  EXPECT_EQ(events_[0].files, paths);
  EXPECT_EQ(events_[0].x, 12);
  EXPECT_EQ(events_[0].y, 34);
  EXPECT_EQ(events_[1].files, std::vector<std::string>{"/tmp/x.mid"});
  EXPECT_EQ(events_[1].x, -3);
  EXPECT_EQ(events_[1].y, -20);
  EXPECT_EQ(win::OpenDropCount(), 0);
}

// With no handler set the drop must still be taken and its handle released, and the absence must
// not turn into an error box.
TEST_F(DropDstTest, DropWithoutHandlerIsFinishedQuietly) {
  LoadDropDst(htForm, nullptr, false);
  EXPECT_TRUE(server_.Drop(form_->Handle(), {"/tmp/a.mid"}, win::POINT{1, 1}));
  EXPECT_EQ(win::OpenDropCount(), 0);
  EXPECT_TRUE(server_.MessageBoxes().empty());
}

TEST_F(DropDstTest, HandlerThatRaisesGivesTheErrorReportAndTheDropIsStillFinished) {
  LoadDropDst(htForm);
  raise_ = "書庫の形式を判別できません。";
  // The exception does not come out of Drop: it ends in a single message box, and the drop handle
  // is released although the handler never returned normally.
  EXPECT_TRUE(server_.Drop(form_->Handle(), {"/tmp/a.lzh"}, win::POINT{1, 1}));
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(win::OpenDropCount(), 0);
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  EXPECT_EQ(server_.MessageBoxes()[0].text, ErrorReportText(raise_));
  EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
  EXPECT_EQ(server_.MessageBoxes()[0].type, win::MB_OK | win::MB_ICONERROR);
}

TEST_F(DropDstTest, AcceptDropSwitchesTheWindowsRegistration) {
  TDropDst* dst = LoadDropDst(htForm);
  const win::HWND wnd = form_->Handle();
  // Loading has already registered the window, so the checks count from here.
  const int notices = AcceptNotices(wnd);

  dst->SetAcceptDrop(false);
  EXPECT_FALSE(server_.Window(wnd).acceptDrops);
  EXPECT_FALSE(server_.Drop(wnd, {"/tmp/a.mid"}, win::POINT{1, 1}));
  // Setting the value it already has sends no notice: the count stays at one more than the start.
  dst->SetAcceptDrop(false);
  EXPECT_EQ(AcceptNotices(wnd), notices + 1);

  dst->SetAcceptDrop(true);
  EXPECT_TRUE(server_.Drop(wnd, {"/tmp/a.mid"}, win::POINT{1, 1}));
  // One event for two drops: the refused one never reached the handler.
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(AcceptNotices(wnd), notices + 2);
}

TEST_F(DropDstTest, TargetsPickTheWindowAlongTheOwnerChain) {
  // The form is both owner and parent: the owner chain leads a hook target to the form, the parent
  // gives the button its place in the window.
  auto* button = new TButton(form_);
  button->SetParent(form_);
  button->SetBounds(0, 0, 40, 20);
  const win::HWND formWnd = form_->Handle();
  const win::HWND buttonWnd = button->Handle();
  struct Row {
    const char* name;
    THookTarget target;
    TWinControl* control;
    win::HWND hooked;
  };
  for (const Row& row :
       {Row{"form", htForm, nullptr, formWnd}, Row{"form of control", htForm, button, formWnd},
        Row{"control", htControl, button, buttonWnd}, Row{"no control", htControl, nullptr, 0}}) {
    SCOPED_TRACE(row.name);
    TDropDst* dst = LoadDropDst(row.target, row.control);
    EXPECT_EQ(dst->HookedWnd(), row.hooked);
    if (row.hooked != 0) {
      EXPECT_EQ(win::GetWindowLong(row.hooked, win::GWL_WNDPROC), dst->ObjectInstance());
    }
    // Each row must leave both windows on their class procedures, or the next row would hook on
    // top of a leftover.
    delete dst;
    EXPECT_EQ(win::GetWindowLong(formWnd, win::GWL_WNDPROC), form_->ClassWndProc());
    EXPECT_EQ(win::GetWindowLong(buttonWnd, win::GWL_WNDPROC), button->ClassWndProc());
  }
}

TEST_F(DropDstTest, FormTargetWithoutAFormOnTheOwnerChainRaises) {
  TComponent holder(nullptr);
  // Nothing is loading here, so the setter looks for the form at once and raises from the call
  // itself.
  auto* dst = new TDropDst(&holder);  // freed by its owner
  try {
    dst->SetTarget(htForm);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "フック先を特定できません。");
  }
  EXPECT_EQ(dst->HookedWnd(), 0u);
  // A control with no form above it on its owner chain fails the same way.
  auto* lone = new TButton(&holder);
  EXPECT_THROW(dst->SetControl(lone), Exception);
}

TEST_F(DropDstTest, SettingTheCurrentValueTakesTheHookOutAndPutsItInAgain) {
  TDropDst* dst = LoadDropDst(htForm);
  const win::HWND wnd = form_->Handle();
  // Another hook goes in front of the drop target and counts the probes.
  int probes = 0;
  // The procedure below reads this by reference when a message arrives, so it can be filled in
  // after the instance is made, from what SetWindowLong returns.
  win::WNDPROC behind = 0;
  const win::WNDPROC other = win::MakeObjectInstance([&](win::TMessage& m) {
    probes += m.Msg == kProbe;
    m.Result = win::CallWindowProc(behind, wnd, m.Msg, m.WParam, m.LParam);
  });
  behind = win::SetWindowLong(wnd, win::GWL_WNDPROC, other);

  for (const char* setter : {"Target", "Control"}) {
    SCOPED_TRACE(setter);
    if (setter[0] == 'T') {
      dst->SetTarget(htForm);
    } else {
      dst->SetControl(nullptr);
    }
    // In front again, without cutting the other hook out of the chain.
    EXPECT_EQ(win::GetWindowLong(wnd, win::GWL_WNDPROC), dst->ObjectInstance());
    probes = 0;
    win::SendMessage(wnd, kProbe, 0, 0);
    // Zero would mean the other hook was cut out of the chain, two that the message passes through
    // it twice.
    EXPECT_EQ(probes, 1);
    events_.clear();
    ASSERT_TRUE(server_.Drop(wnd, {"/tmp/a.mid"}, win::POINT{1, 1}));
    // The drop target's first procedure value still lies behind the other hook, but only passes
    // messages on, so the drop is reported once.
    EXPECT_EQ(events_.size(), 1u);
  }
  delete dst;
  EXPECT_EQ(win::GetWindowLong(wnd, win::GWL_WNDPROC), other);
  // The window gets its earlier procedure back before the instance is freed; otherwise it would
  // keep a freed procedure, one that also refers to locals of this test, until TearDown destroys
  // it.
  win::SetWindowLong(wnd, win::GWL_WNDPROC, behind);
  win::FreeObjectInstance(other);
}

TEST_F(DropDstTest, HookFollowsTheWindowThroughRecreation) {
  TDropDst* dst = LoadDropDst(htForm);
  const win::HWND old = form_->Handle();
  form_->SetFormStyle(fsStayOnTop);
  const win::HWND now = form_->Handle();
  ASSERT_NE(now, old);
  // The new window has the class procedure only until the loop runs.
  EXPECT_EQ(dst->HookedWnd(), 0u);
  // Refused because the new window is not registered either; that comes with the hook, once
  // ProcessMessages has run.
  EXPECT_FALSE(server_.Drop(now, {"/tmp/a.mid"}, win::POINT{1, 1}));

  Application->ProcessMessages();
  EXPECT_EQ(dst->HookedWnd(), now);
  EXPECT_EQ(win::GetWindowLong(now, win::GWL_WNDPROC), dst->ObjectInstance());
  EXPECT_EQ(dst->PrevWndProc(), form_->ClassWndProc());
  EXPECT_TRUE(server_.Drop(now, {"/tmp/a.mid"}, win::POINT{1, 1}));
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(DropDstTest, RehookRequestAfterASetterHasMovedTheHookAddsNoSecondHook) {
  TDropDst* dst = LoadDropDst(htForm);
  form_->SetFormStyle(fsStayOnTop);
  dst->SetTarget(htForm);  // hooks the new window before the request arrives
  const win::HWND now = form_->Handle();
  Application->ProcessMessages();
  EXPECT_EQ(win::GetWindowLong(now, win::GWL_WNDPROC), dst->ObjectInstance());
  // A second installation would show here as something other than the class procedure behind the
  // hook.
  EXPECT_EQ(dst->PrevWndProc(), form_->ClassWndProc());
  EXPECT_TRUE(server_.Drop(now, {"/tmp/a.mid"}, win::POINT{1, 1}));
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(DropDstTest, ControlRemovedWhileItsWindowLivesStillLosesTheHook) {
  auto* button = new TButton(form_);
  button->SetParent(form_);
  const win::HWND buttonWnd = button->Handle();
  TDropDst* dst = LoadDropDst(htControl, button);
  ASSERT_EQ(dst->HookedWnd(), buttonWnd);

  // The owner's removal notice clears Control; the window stays.
  form_->RemoveComponent(button);
  // From here Control no longer leads to the window, so taking the hook out has to rely on the
  // window remembered when it went in.
  EXPECT_EQ(dst->Control(), nullptr);
  ASSERT_TRUE(win::IsWindow(buttonWnd));
  delete dst;
  EXPECT_EQ(win::GetWindowLong(buttonWnd, win::GWL_WNDPROC), button->ClassWndProc());
  // Deleted last, since the check above still asks the button for its class procedure.
  delete button;
}

TEST_F(DropDstTest, MovingTheHookAfterLoadingRegistersTheNewWindow) {
  auto* list = new TListBox(form_);
  list->SetParent(form_);
  TDropDst* dst = LoadDropDst(htForm);
  // Target is still htForm, so this alone leaves the hook on the form that owns the list; the next
  // call moves it to the list's window.
  dst->SetControl(list);
  dst->SetTarget(htControl);
  const win::HWND listWnd = list->Handle();
  EXPECT_EQ(dst->HookedWnd(), listWnd);
  EXPECT_TRUE(server_.Window(listWnd).acceptDrops);
  // The form keeps its registration, as it does when the drop target goes.
  EXPECT_TRUE(server_.Window(form_->Handle()).acceptDrops);
  EXPECT_TRUE(server_.Drop(listWnd, {"/tmp/a.mid"}, win::POINT{2, 3}));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].x, 2);
}
