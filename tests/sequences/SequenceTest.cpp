// Window procedures tested by the messages they see, in order. Every test
// here runs on both window servers (test_sequences on the headless one,
// test_sequences_qt on the desktop one under Qt's offscreen platform) against
// the same named tables: what the user does must arrive as the same messages
// in the same order, whichever server shows the windows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Drop.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/hooks/HookTestSupport.h"
#include "tests/sequences/Desktop.h"
#include "tests/sequences/MessageSequence.h"

using namespace win;
using sequences::Sequence;

namespace {

constexpr UINT kButtonId = 11;
constexpr UINT kListId = 12;

// A procedure put in front of a window's chain: it records "<name>" on the
// way in and "<name>/" on the way out and passes the message on to the
// procedure it replaced. At WM_DESTROY it first takes itself out of the
// window, as the hook components do, so the procedure behind it is in place
// before it sees the message.
struct Hook {
  std::string name;
  sequences::Recorder* log = nullptr;
  HWND hwnd = 0;
  WNDPROC self = 0;
  WNDPROC prev = 0;

  void Install(HWND window) {
    hwnd = window;
    self = MakeObjectInstance([this](TMessage& m) { Handle(m); });
    prev = SetWindowLong(hwnd, GWL_WNDPROC, self);
  }
  void Remove() { SetWindowLong(hwnd, GWL_WNDPROC, prev); }
  void Handle(TMessage& m) {
    log->Add(name, m.Msg, m.WParam);
    if (m.Msg == WM_DESTROY) Remove();
    m.Result = CallWindowProc(prev, hwnd, m.Msg, m.WParam, m.LParam);
    log->Add(name + "/", m.Msg, m.WParam);
  }
  ~Hook() { FreeObjectInstance(self); }
};

// ---- the expected sequences

// The user clicks the button, presses Esc in the list, clicks the list's
// second entry and closes the window by its close box.
const Sequence kUserSession = {
    {"form", WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED)},
    {"list", WM_KEYDOWN, VK_ESCAPE},
    {"list", WM_KEYUP, VK_ESCAPE},
    {"form", WM_COMMAND, MAKEWPARAM(kListId, LBN_SELCHANGE)},
    {"form", WM_CLOSE},
    // DefWindowProc destroys it: the window first, then its children.
    {"form", WM_DESTROY},
    {"button", WM_DESTROY},
    {"list", WM_DESTROY},
};

// Two procedures installed A, then B: a message reaches the last one
// installed first, and each returns after the ones behind it.
const Sequence kThroughTwoHooks = {
    {"B", WM_USER}, {"A", WM_USER}, {"form", WM_USER}, {"A/", WM_USER}, {"B/", WM_USER},
};
// A drop goes the same way, as a message sent to the window.
const Sequence kDropThroughTwoHooks = {
    {"B", WM_DROPFILES},  {"A", WM_DROPFILES},  {"form", WM_DROPFILES},
    {"A/", WM_DROPFILES}, {"B/", WM_DROPFILES},
};
// Taken out in the reverse order, B first: only A is left in front.
const Sequence kThroughOneHook = {{"A", WM_USER}, {"form", WM_USER}, {"A/", WM_USER}};
// Destroying the window: WM_DESTROY reaches the front of the chain first,
// each hook leaves as it passes it on, and nothing reaches a hook after that.
const Sequence kDestroyThroughTwoHooks = {
    {"B", WM_DESTROY},  {"A", WM_DESTROY},      {"form", WM_DESTROY}, {"A/", WM_DESTROY},
    {"B/", WM_DESTROY}, {"button", WM_DESTROY}, {"list", WM_DESTROY},
};

// A handler that posts a message while the queue holds two: the posted one
// comes last.
const Sequence kPostedInOrder = {
    {"form", WM_USER + 1},
    {"form", WM_USER + 3},
    {"form", WM_USER + 2},
};

class MessageSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = sequences::MakeDesktop();
    proc_ = MakeWindowProc([this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      const auto name = names_.find(h);
      log_.Add(name == names_.end() ? "?" : name->second, msg, w);
      if (msg == WM_USER + 1) PostMessage(h, WM_USER + 2, 0, 0);
      if (msg == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(w));
      if (msg == WM_USER) return 7;
      return DefWindowProc(h, msg, w, l);
    });
    CreateParams p;
    p.windowClass = WindowClass::Form;
    p.text = "Orvella";
    p.bounds = {100, 100, 100 + 169, 100 + 100};
    p.style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
    p.proc = proc_;
    form_ = CreateWindow(p);
    names_[form_] = "form";
    button_ = MakeChild(WindowClass::Button, "次", {0, 0, 33, 25}, kButtonId, "button");
    list_ = MakeChild(WindowClass::ListBox, "", {0, 24, 161, 73}, kListId, "list");
    for (const char* item : {"a.mid", "b.mid", "c.txt"}) ListBoxInsert(list_, ListBoxCount(list_), item);
    DragAcceptFiles(form_, TRUE);
    desktop_->Settle();
    log_.Take();
  }

  void TearDown() override {
    for (HWND h : EnumWindows()) DestroyWindow(h);
    desktop_.reset();
    FreeObjectInstance(proc_);
  }

  HWND MakeChild(WindowClass cls, const std::string& text, RECT bounds, UINT id, const std::string& name) {
    CreateParams p;
    p.windowClass = cls;
    p.parent = form_;
    p.text = text;
    p.bounds = bounds;
    p.style = WS_CHILD | WS_VISIBLE;
    p.id = id;
    p.proc = proc_;
    const HWND h = CreateWindow(p);
    names_[h] = name;
    return h;
  }

  std::unique_ptr<sequences::Desktop> desktop_;
  sequences::Recorder log_;
  std::map<HWND, std::string> names_;
  WNDPROC proc_ = 0;
  HWND form_ = 0, button_ = 0, list_ = 0;
};

TEST_F(MessageSequences, WhatTheUserDoesArrivesAsTheTargetPlatformsMessages) {
  log_.Watch({WM_COMMAND, WM_KEYDOWN, WM_KEYUP, WM_CLOSE, WM_DESTROY});
  desktop_->Click(button_);
  desktop_->PressKey(list_, VK_ESCAPE);
  desktop_->ClickEntry(list_, 1);
  desktop_->Close(form_);
  EXPECT_SEQUENCE(kUserSession, log_.Take());
  EXPECT_FALSE(IsWindow(form_));
}

TEST_F(MessageSequences, ReplacedProceduresSeeMessagesFrontFirstAndComeOutInReverse) {
  log_.Watch({WM_USER, WM_DROPFILES});
  Hook a{"A", &log_};
  Hook b{"B", &log_};
  a.Install(form_);
  b.Install(form_);
  EXPECT_EQ(a.prev, proc_);
  EXPECT_EQ(b.prev, a.self);
  EXPECT_EQ(SendMessage(form_, WM_USER, 0, 0), 7) << "the answer of the procedure at the end of the chain";
  EXPECT_SEQUENCE(kThroughTwoHooks, log_.Take());
  EXPECT_TRUE(desktop_->Drop(form_, {"/tmp/a.mid"}, {20, 40}));
  EXPECT_SEQUENCE(kDropThroughTwoHooks, log_.Take());
  b.Remove();
  EXPECT_EQ(GetWindowLong(form_, GWL_WNDPROC), a.self);
  SendMessage(form_, WM_USER, 0, 0);
  EXPECT_SEQUENCE(kThroughOneHook, log_.Take());
  a.Remove();
  EXPECT_EQ(GetWindowLong(form_, GWL_WNDPROC), proc_);
}

TEST_F(MessageSequences, DestroyReachesTheFrontOfTheChainFirst) {
  log_.Watch({WM_DESTROY});
  Hook a{"A", &log_};
  Hook b{"B", &log_};
  a.Install(form_);
  b.Install(form_);
  desktop_->Close(form_);
  EXPECT_SEQUENCE(kDestroyThroughTwoHooks, log_.Take());
  EXPECT_EQ(GetWindowLong(form_, GWL_WNDPROC), WNDPROC{0}) << "the window is gone";
}

TEST_F(MessageSequences, APostedMessageArrivesAfterTheQueuedOnes) {
  log_.Watch({WM_USER + 1, WM_USER + 2, WM_USER + 3});
  PostMessage(form_, WM_USER + 1, 0, 0);
  PostMessage(form_, WM_USER + 3, 0, 0);
  EXPECT_SEQUENCE(Sequence{}, log_.Take()) << "nothing is delivered before the loop runs";
  desktop_->Settle();
  EXPECT_SEQUENCE(kPostedInOrder, log_.Take());
}

// The hook components of the main window on a form, with the message loop
// of the class library.
class HookChain : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = sequences::MakeDesktop();
    Trace().clear();
    TMemoryPos::Reset();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("orvella");
    vcl::Application->ResetReported();
    vcl::Application->CreateForm(form_);
    form_->Show();
    desktop_->Settle();
    Trace().clear();
  }
  void TearDown() override {
    vcl::Application->DestroyForms();
    desktop_.reset();
  }

  std::unique_ptr<sequences::Desktop> desktop_;
  TTwoHookForm* form_ = nullptr;
};

TEST_F(HookChain, MessagesAndDropsReachTheSaverThenTheDropTargetThenTheForm) {
  // The saver went in last, so it is at the front of the window's chain.
  const HWND wnd = form_->Handle();
  EXPECT_EQ(GetWindowLong(wnd, GWL_WNDPROC), form_->saver->ObjectInstance());
  EXPECT_EQ(form_->saver->PrevWndProc(), form_->drop->ObjectInstance());
  EXPECT_EQ(form_->drop->PrevWndProc(), form_->ClassWndProc());
  // The drop target keeps WM_DROPFILES: the form never sees it.
  SendMessage(wnd, kProbe, 0, 0);
  EXPECT_TRUE(desktop_->Drop(wnd, {"/tmp/a.mid"}, {1, 1}));
  EXPECT_SEQUENCE(kProbeAndDropThroughBothHooks, Trace());
  EXPECT_EQ(form_->drops, std::vector<std::string>{"/tmp/a.mid"});
  Trace().clear();
  vcl::Application->DestroyForms();
  EXPECT_SEQUENCE(kDestroyedThroughBothHooks, Trace());
  EXPECT_EQ(TMemoryPos::Store()["Fmain"], "0,-1,-1,-1,-1,100,100,400,300");
}

TEST_F(HookChain, TheOrderSurvivesTheWindowsRecreation) {
  for (vcl::TFormStyle style : {vcl::fsStayOnTop, vcl::fsNormal}) {
    SCOPED_TRACE(style == vcl::fsStayOnTop ? "on top" : "normal");
    const HWND old = form_->Handle();
    form_->SetFormStyle(style);  // a new window for the form
    // The old window: both hooks were out before the form saw WM_DESTROY.
    EXPECT_SEQUENCE(kDestroyedThroughBothHooks, Trace());
    EXPECT_NE(form_->Handle(), old);
    desktop_->Settle();
    Trace().clear();
    SendMessage(form_->Handle(), kProbe, 0, 0);
    EXPECT_TRUE(desktop_->Drop(form_->Handle(), {"/tmp/a.mid"}, {1, 1}));
    EXPECT_SEQUENCE(kProbeAndDropThroughBothHooks, Trace());
    Trace().clear();
  }
}

}  // namespace
