/*
 * Runs the window model against the headless server held by the fixture and checks both the
 * model's own answers and what the server shows. Tests start from a form made by MakeForm, whose
 * class procedure writes to log_; hooks given the same vector write there too, so one log holds
 * the order in which chained procedures ran. Take empties that log, so a test calls it just before
 * the step it measures and the messages of window creation drop out. List box rules are run
 * through ModelList, which can read back from either side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessServer.h"
#include "platform/win/Drop.h"
#include "platform/win/Messages.h"
#include "platform/win/Shell.h"
#include "platform/win/Window.h"
#include "tests/platform/win/ListBoxRules.h"

using namespace win;

namespace {

// A window procedure that logs "<name>:<msg>" on the way in and "<name>/" on
// the way out, then passes the message to the procedure it replaced. At
// WM_DESTROY it first takes itself out of the window, as the hook components
// do, so the procedure behind it is in place before it sees the message.
struct Hook {
  std::string name;
  std::vector<std::string>* log = nullptr;
  HWND hwnd = 0;
  // The callable made for this hook and freed by its destructor, so the window must no longer call
  // it by then.
  WNDPROC self = 0;
  // What the slot held before Install: the next procedure in the chain, and the value Remove puts
  // back.
  WNDPROC prev = 0;
  WNDPROC slotSeenByPrev = 0;  // the window's slot when WM_DESTROY reached prev

  // The callback captures this, so a hook must stay at its address once installed. Each Install
  // puts its hook in front of those already there.
  void Install(HWND window) {
    hwnd = window;
    self = MakeObjectInstance([this](TMessage& m) { Handle(m); });
    prev = SetWindowLong(hwnd, GWL_WNDPROC, self);
  }
  // Writes prev back whatever the slot holds now, so hooks have to come out front first.
  // WM_DESTROY gives that order, as the front hook sees it first.
  void Remove() { SetWindowLong(hwnd, GWL_WNDPROC, prev); }
  void Handle(TMessage& m) {
    log->push_back(name + ":" + std::to_string(m.Msg));
    // With B in front of A, B puts A back and calls it, then A puts the class procedure back and
    // calls that.
    if (m.Msg == WM_DESTROY) Remove();
    m.Result = CallWindowProc(prev, hwnd, m.Msg, m.WParam, m.LParam);
    // Logged after the nested call returns, so one message through B and A reads B:, A:, C:, A/,
    // B/.
    log->push_back(name + "/");
  }
  ~Hook() { FreeObjectInstance(self); }
};

CreateParams Child(WindowClass cls, HWND parent, const std::string& text, RECT bounds, UINT id = 0) {
  CreateParams p;
  p.windowClass = cls;
  p.parent = parent;
  p.text = text;
  p.bounds = bounds;
  p.id = id;
  return p;
}

// gtest builds a new fixture for each test, so every test starts with its own server and an empty
// log.
class WindowModel : public ::testing::Test {
 protected:
  // A form whose class procedure logs as "C" and answers 7.
  HWND MakeForm(HWND parent = 0) {
    classProc_ = MakeWindowProc([this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      log_.push_back("C:" + std::to_string(msg));
      // Asked here because the answer is lost once DestroyWindow returns; the vector also shows
      // how often the message came.
      if (msg == WM_DESTROY) destroyedAlive_.push_back(IsWindow(h) != FALSE);
      // Default handling runs for its effects, but its result is dropped. The fixed 7 differs from
      // the 0 that a send to a destroyed window gives.
      DefWindowProc(h, msg, w, l);
      return 7;
    });
    CreateParams p;
    // Without a parent this is a framed top-level form; with one it is a plain button that uses
    // the same logging procedure.
    p.windowClass = parent == 0 ? WindowClass::Form : WindowClass::Button;
    p.parent = parent;
    p.style = parent == 0 ? (WS_CAPTION | WS_THICKFRAME) : 0;
    // 169 wide and 100 high; the maximize test expects the right edge 269 again after restoring.
    p.bounds = RECT{100, 100, 269, 200};
    p.proc = classProc_;
    return CreateWindow(p);
  }
  std::vector<std::string> Take() {
    auto out = log_;
    log_.clear();
    return out;
  }

  headless::HeadlessServer server_;
  std::vector<std::string> log_;
  std::vector<bool> destroyedAlive_;
  WNDPROC classProc_ = 0;
};

// The message number in decimal, as the procedures log it after their name and colon.
const std::string kDestroy = std::to_string(WM_DESTROY);

TEST_F(WindowModel, DestroyReachesTheFrontOfTheChainFirstWhileTheWindowExists) {
  const HWND form = MakeForm();
  const HWND child = CreateWindow(Child(WindowClass::Button, form, "b", RECT{0, 0, 10, 10}));
  Hook a{"A", &log_};
  Hook b{"B", &log_};
  // A goes in first and B second, so the chain runs B, A, class procedure.
  a.Install(form);
  b.Install(form);
  Take();

  ASSERT_TRUE(DestroyWindow(form));
  const std::vector<std::string> log = Take();
  // Stops the test here if the log is short, since the indexes below would read past its end.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "B:" + kDestroy);
  EXPECT_EQ(log[1], "A:" + kDestroy);
  EXPECT_EQ(log[2], "C:" + kDestroy);
  // A single true: WM_DESTROY reached the class procedure once, while the handle was still valid.
  EXPECT_EQ(destroyedAlive_, std::vector<bool>{true});
  EXPECT_FALSE(IsWindow(form));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(server_.Exists(form));
  EXPECT_FALSE(server_.Exists(child));
  // The server heard of the child's end before its parent's.
  const auto& events = server_.Log();
  // A missing entry gives end(), which cannot come before formGone, so the comparison also fails
  // if the server never reported the child.
  const auto childGone = std::find(events.begin(), events.end(), "destroyed " + std::to_string(child));
  const auto formGone = std::find(events.begin(), events.end(), "destroyed " + std::to_string(form));
  EXPECT_LT(childGone, formGone);
  EXPECT_FALSE(DestroyWindow(form));
  EXPECT_EQ(SendMessage(form, WM_USER, 0, 0), 0);
}

TEST_F(WindowModel, MessagesForADestroyedWindowAreDroppedAndHandlesAreNeverReused) {
  const HWND first = MakeForm();
  PostMessage(first, WM_USER, 0, 0);
  DestroyWindow(first);
  // The message posted while the window lived is removed from the queue along with it.
  EXPECT_EQ(QueuedMessageCount(), 0);
  EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
  const HWND second = MakeForm();
  // Handles compare as numbers, and the second exceeds the first although the first is already
  // free.
  EXPECT_GT(second, first);
}

TEST_F(WindowModel, APostFromAnotherThreadWakesTheLoop) {
  const HWND form = MakeForm();
  std::thread poster([form] {
    PostMessage(form, WM_USER + 5, 11, 0);
    // The test thread receives this quit, so the queue is shared between threads rather than kept
    // for each one.
    PostQuitMessage(3);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));
  EXPECT_EQ(msg.hwnd, form);
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(msg.wParam, 11u);
  // WM_QUIT makes GetMessage return false, yet msg is still filled in, with the exit code 3 in
  // wParam.
  EXPECT_FALSE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  poster.join();
}

TEST_F(WindowModel, AllocatedWindowCallsItsMethodAndIsGoneAfterDeallocate) {
  std::vector<UINT> seen;
  const HWND util = AllocateHWnd([&seen](TMessage& m) {
    seen.push_back(m.Msg);
    m.Result = 5;
  });
  // Read while the window exists, to check later that DeallocateHWnd released the procedure as
  // well as the window.
  const WNDPROC proc = GetWindowLong(util, GWL_WNDPROC);
  EXPECT_EQ(SendMessage(util, WM_USER + 1, 0, 0), 5);
  DeallocateHWnd(util);
  EXPECT_FALSE(IsWindow(util));
  EXPECT_FALSE(IsWindowProc(proc));
  // WM_CREATE arrives inside AllocateHWnd and the last two inside DeallocateHWnd, so the procedure
  // has to stay callable until the window is gone.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_USER + 1, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowModel, HiddenPlacementMovesAndSizesWithoutShowing) {
  const HWND form = MakeForm();
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(GetWindowPlacement(form, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(wp.ptMinPosition.x, -1);
  // Marks ptMinPosition as a value to apply; it read -1 before anything had set it.
  wp.flags = WPF_SETMINPOSITION;
  wp.showCmd = SW_HIDE;
  wp.ptMinPosition = POINT{5, 6};
  wp.rcNormalPosition = RECT{-50, 10, 250, 410};
  Take();
  ASSERT_TRUE(SetWindowPlacement(form, &wp));
  EXPECT_FALSE(server_.Shown(form));
  EXPECT_EQ(server_.Bounds(form).left, -50);
  EXPECT_EQ(server_.Bounds(form).bottom, 410);
  // Moving from (100,100) to (-50,10) and growing from 169x100 to 300x400 gives one move, then one
  // size, and no message about showing.
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"C:" + std::to_string(WM_MOVE), "C:" + std::to_string(WM_SIZE)}));
  WINDOWPLACEMENT back;
  GetWindowPlacement(form, &back);
  EXPECT_EQ(back.ptMinPosition.x, 5);
  EXPECT_EQ(back.rcNormalPosition.right, 250);

  WINDOWPLACEMENT wrongLength;
  // A length that does not match the structure is refused; the calls above leave the default in
  // place.
  wrongLength.length = 40;
  EXPECT_FALSE(GetWindowPlacement(form, &wrongLength));
}

TEST_F(WindowModel, MaximizeCoversTheScreenAndRestoreBringsBackTheNormalRectangle) {
  const HWND form = MakeForm();
  ShowWindow(form, SW_SHOW);
  // Changes the state from the server's side, as a user would; the model must then report it.
  server_.SetShowState(form, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(form));
  EXPECT_EQ(server_.Bounds(form).right, 1024);
  WINDOWPLACEMENT wp;
  GetWindowPlacement(form, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The normal rectangle keeps its old left edge while the window itself covers the 1024-wide
  // screen.
  EXPECT_EQ(wp.rcNormalPosition.left, 100);
  server_.SetShowState(form, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(form));
  server_.SetShowState(form, SW_SHOWNORMAL);  // back to maximized, as it was before
  EXPECT_TRUE(IsZoomed(form));
  // Asked for through the model, SW_SHOWNORMAL leaves the maximized state, unlike the server's
  // restore from minimized above.
  ShowWindow(form, SW_SHOWNORMAL);
  EXPECT_EQ(server_.Bounds(form).right, 269);
  EXPECT_EQ(server_.Window(form).showState, SW_SHOWNORMAL);
}

TEST_F(WindowModel, ExtremeCoordinatesNeverOverflow) {
  const HWND form = MakeForm();
  const HWND child = CreateWindow(Child(WindowClass::Button, form, "b", RECT{0, 0, 10, 10}));
  // Written as a subtraction because 2147483648 does not fit an int, so it cannot simply be
  // negated.
  constexpr LONG kMin = -2147483647 - 1;
  constexpr LONG kMax = 2147483647;
  ShowWindow(form, SW_SHOW);
  // Left plus width would be about twice kMax; the right edge stops at kMax, which leaves a window
  // 10 wide.
  ASSERT_TRUE(MoveWindow(form, kMax - 10, kMin, kMax, kMax));
  RECT b;
  GetWindowBounds(form, &b);
  EXPECT_EQ(b.left, kMax - 10);
  EXPECT_EQ(b.right, kMax);  // the far edge stops at the largest coordinate
  RECT client;
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 2);  // 10 wide less the frame's 8
  // The child's offset is added to a parent already near kMax, so this sum has to stop at the
  // limit too.
  MoveWindow(child, kMax, kMax, 5, 5);
  RECT screen;
  GetWindowRect(child, &screen);
  EXPECT_EQ(screen.left, kMax);
  WINDOWPLACEMENT wp;
  GetWindowPlacement(form, &wp);
  // Right and bottom lie below left and top; the client size must come out as 0, not negative.
  wp.rcNormalPosition = RECT{kMax, kMax, kMin, kMin};
  wp.showCmd = SW_SHOWNORMAL;
  ASSERT_TRUE(SetWindowPlacement(form, &wp));
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 0);
  EXPECT_EQ(client.bottom, 0);
  server_.SetShowState(form, SW_SHOWMAXIMIZED);
  server_.SetShowState(form, SW_SHOWNORMAL);
  EXPECT_EQ(server_.Bounds(form).left, kMax);
}

TEST_F(WindowModel, DropsReachOnlyAWindowThatAcceptsThem) {
  const HWND form = MakeForm();
  std::vector<std::string> files;
  POINT point;
  // Starts as TRUE, so the false expected below can come only from DragQueryPoint.
  BOOL inClient = TRUE;
  // Takes the class procedure's place without calling it, so the form handles nothing but drops
  // from here on.
  const WNDPROC reader = MakeObjectInstance([&](TMessage& m) {
    if (m.Msg != WM_DROPFILES) return;
    const auto drop = static_cast<HDROP>(m.WParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char buffer[261];
      // The size 260 includes the terminating zero, so the 301-character path is cut to 259
      // characters.
      DragQueryFile(drop, i, buffer, 260);
      files.emplace_back(buffer);
    }
    inClient = DragQueryPoint(drop, &point);
    // Releases the drop; the OpenDropCount check below relies on it.
    DragFinish(drop);
  });
  SetWindowLong(form, GWL_WNDPROC, reader);

  EXPECT_FALSE(server_.Drop(form, {"/a.mid"}, POINT{1, 1}));
  DragAcceptFiles(form, TRUE);
  EXPECT_TRUE(server_.Window(form).acceptDrops);
  const std::string longPath = "/" + std::string(300, 'x');
  EXPECT_TRUE(server_.Drop(form, {"/music/b.mid", "/music", longPath}, POINT{-3, 40}));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], "/music/b.mid");
  EXPECT_EQ(files[1], "/music");
  EXPECT_EQ(files[2], longPath.substr(0, 259));
  EXPECT_EQ(point.x, -3);
  EXPECT_EQ(point.y, 40);
  EXPECT_FALSE(inClient);
  EXPECT_EQ(OpenDropCount(), 0);
  DragAcceptFiles(form, FALSE);
  EXPECT_FALSE(server_.Drop(form, {"/c.mid"}, POINT{1, 1}));
  FreeObjectInstance(reader);
}

TEST_F(WindowModel, ListBoxSelectionRules) {
  const HWND form = MakeForm();
  const HWND list = CreateWindow(Child(WindowClass::ListBox, form, "", RECT{0, 24, 161, 73}));
  for (const char* s : {"a", "b", "c"}) ListBoxInsert(list, ListBoxCount(list), s);
  struct Row {
    int request;
    bool accepted;
    int after;
  };
  // The rows run in order on one list, so a refused request must keep the selection of the row
  // before: 3 equals the count and is refused, leaving 1. A request of -1 is valid and clears the
  // selection.
  const Row rows[] = {{1, true, 1},   {3, false, 1}, {-2, false, 1},
                      {-1, true, -1}, {2, true, 2},  {0, true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    EXPECT_EQ(ListBoxSetSelection(list, row.request) != FALSE, row.accepted);
    EXPECT_EQ(ListBoxGetSelection(list), row.after);
    EXPECT_EQ(server_.Selection(list), row.after);
  }
  ListBoxSetSelection(list, 2);
  // Removing an entry above the selected one moves the selection from 2 to 1, so it stays on "c".
  ListBoxDelete(list, 0);
  EXPECT_EQ(server_.Selection(list), 1);
  EXPECT_EQ(server_.Items(list), (std::vector<std::string>{"b", "c"}));
  // This time the selected entry itself goes, which leaves no selection.
  ListBoxDelete(list, 1);
  EXPECT_EQ(ListBoxGetSelection(list), -1);
}

// A list box window changed through the model, read back from the model's
// record or from what the headless server shows.
class ModelList : public testing_support::ListBoxUnderTest {
 public:
  // A null view reads from the model's record; otherwise reads go to the server, which the caller
  // keeps alive. Changes go through the model in both cases.
  ModelList(HWND list, const headless::HeadlessServer* view) : list_(list), view_(view) {}
  // The adapter owns its window, so each list made by the factory below goes away with it.
  ~ModelList() override { DestroyWindow(list_); }
  bool Insert(int index, const std::string& item) override {
    return ListBoxInsert(list_, index, item) != FALSE;
  }
  bool Delete(int index) override { return ListBoxDelete(list_, index) != FALSE; }
  bool Put(int index, const std::string& item) override {
    return ListBoxSetItem(list_, index, item) != FALSE;
  }
  bool Select(int index) override { return ListBoxSetSelection(list_, index) != FALSE; }
  void Clear() override { ListBoxClear(list_); }
  bool SetTip(int index, const std::string& tip) override {
    return ListBoxSetTip(list_, index, tip) != FALSE;
  }
  std::vector<std::string> Tips() const override {
    std::vector<std::string> tips;
    // The count comes from the model even when the tips are read from the server.
    for (int i = 0; i < ListBoxCount(list_); ++i)
      tips.push_back(view_ != nullptr ? view_->Tip(list_, i) : ListBoxGetTip(list_, i));
    return tips;
  }
  std::vector<std::string> Items() const override {
    if (view_ != nullptr) return view_->Items(list_);
    std::vector<std::string> items;
    for (int i = 0; i < ListBoxCount(list_); ++i) items.push_back(ListBoxGetItem(list_, i));
    return items;
  }
  int Selection() const override {
    return view_ != nullptr ? view_->Selection(list_) : ListBoxGetSelection(list_);
  }

 private:
  HWND list_;
  const headless::HeadlessServer* view_;
};

TEST_F(WindowModel, ListBoxIndexRulesInTheRecordAndOnTheHeadlessServer) {
  const HWND form = MakeForm();
  const headless::HeadlessServer* views[] = {nullptr, &server_};
  for (const headless::HeadlessServer* view : views) {
    SCOPED_TRACE(view == nullptr ? "the record" : "the headless server");
    testing_support::RunListBoxRules(
        [&] {
          // Each call makes a new list window on the same form, so one rule's entries do not reach
          // the next.
          return std::make_unique<ModelList>(
              CreateWindow(Child(WindowClass::ListBox, form, "", RECT{0, 24, 161, 73})), view);
        },
        [] {});
  }
}

TEST_F(WindowModel, ShellOpenGoesToTheDesktopAndOtherVerbsAreRefused) {
  // The verb is matched without regard to case, and a result above 32 means success.
  EXPECT_GT(ShellExecute(0, "OPEN", "https://example.org/", "", "", SW_SHOW), 32);
  EXPECT_EQ(ShellExecute(0, "print", "https://example.org/", "", "", SW_SHOW), SE_ERR_NOASSOC);
  // From here the desktop refuses: the caller gets SE_ERR_NOASSOC, though the address was handed
  // over and appears in OpenedUrls. The "print" request never got that far.
  server_.SetOpenUrlResult(false);
  EXPECT_EQ(ShellExecute(0, "open", "https://example.org/x", "", "", SW_SHOW), SE_ERR_NOASSOC);
  EXPECT_EQ(server_.OpenedUrls(),
            (std::vector<std::string>{"https://example.org/", "https://example.org/x"}));
}

}  // namespace
