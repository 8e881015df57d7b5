/*
 * Follows messages through window procedures: down a chain of hooks, through the queue, and into a
 * window that exists only for its method. The tests compare recorded order as well as results, so
 * they also fix when a handle stops being valid during destruction. After that point sends, posts
 * and a second destroy must all fail quietly.
 */
#include "tests/platform/win/window/WindowModelFixture.h"

namespace win_model_test {
namespace {

TEST_F(WindowModel, DestroyReachesTheFrontOfTheChainFirstWhileTheWindowExists) {
  const HWND form = MakeForm();
  const HWND child = CreateWindow(Child(WindowClass::Button, form, "b", RECT{0, 0, 10, 10}));
  Hook a{"A", &log_};
  Hook b{"B", &log_};
  // Installation order is the reverse of calling order, so B, added last, is expected first in the
  // log.
  a.Install(form);
  b.Install(form);
  Take();

  ASSERT_TRUE(DestroyWindow(form));
  const std::vector<std::string> log = Take();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "B:" + kDestroy);
  EXPECT_EQ(log[1], "A:" + kDestroy);
  EXPECT_EQ(log[2], "C:" + kDestroy);
  EXPECT_EQ(destroyedAlive_, std::vector<bool>{true});
  EXPECT_FALSE(IsWindow(form));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(server_.Exists(form));
  EXPECT_FALSE(server_.Exists(child));
  // The server heard of the child's end before its parent's.
  const auto& events = server_.Log();
  const auto childGone = std::find(events.begin(), events.end(), "destroyed " + std::to_string(child));
  const auto formGone = std::find(events.begin(), events.end(), "destroyed " + std::to_string(form));
  EXPECT_LT(childGone, formGone);
  EXPECT_FALSE(DestroyWindow(form));
  // The form's own procedure would have answered 7, so 0 shows that it was not called.
  EXPECT_EQ(SendMessage(form, WM_USER, 0, 0), 0);
}

TEST_F(WindowModel, MessagesForADestroyedWindowAreDroppedAndHandlesAreNeverReused) {
  const HWND first = MakeForm();
  PostMessage(first, WM_USER, 0, 0);
  DestroyWindow(first);
  EXPECT_EQ(QueuedMessageCount(), 0);
  EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
  const HWND second = MakeForm();
  EXPECT_GT(second, first);
}

TEST_F(WindowModel, APostFromAnotherThreadWakesTheLoop) {
  const HWND form = MakeForm();
  // The thread may post before or after GetMessage starts waiting; the expected results are the
  // same either way.
  std::thread poster([form] {
    PostMessage(form, WM_USER + 5, 11, 0);
    PostQuitMessage(3);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));
  EXPECT_EQ(msg.hwnd, form);
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_FALSE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  poster.join();
}

TEST_F(WindowModel, AllocatedWindowCallsItsMethodAndIsGoneAfterDeallocate) {
  std::vector<UINT> seen;
  // The vector must outlive the window, because messages are still recorded during DeallocateHWnd.
  const HWND util = AllocateHWnd([&seen](TMessage& m) {
    seen.push_back(m.Msg);
    m.Result = 5;
  });
  const WNDPROC proc = GetWindowLong(util, GWL_WNDPROC);
  EXPECT_EQ(SendMessage(util, WM_USER + 1, 0, 0), 5);
  DeallocateHWnd(util);
  EXPECT_FALSE(IsWindow(util));
  EXPECT_FALSE(IsWindowProc(proc));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_USER + 1, WM_DESTROY, WM_NCDESTROY}));
}

}  // namespace
}  // namespace win_model_test
