/*
 * Checks how a form's position, size and show state travel between the model and the headless
 * server. A placement is read, edited and written back through the model, or the state is changed
 * on the server, and the other side is then queried. The form's normal rectangle is the shared
 * thread: it must survive hiding, maximizing and coordinates at the ends of the integer range.
 */
#include "tests/platform/win/window/WindowModelFixture.h"

namespace win_model_test {
namespace {

TEST_F(WindowModel, HiddenPlacementMovesAndSizesWithoutShowing) {
  const HWND form = MakeForm();
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(GetWindowPlacement(form, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(wp.ptMinPosition.x, -1);
  wp.flags = WPF_SETMINPOSITION;
  wp.showCmd = SW_HIDE;
  wp.ptMinPosition = POINT{5, 6};
  wp.rcNormalPosition = RECT{-50, 10, 250, 410};
  // Drops the creation messages, so the exact comparison below sees only what SetWindowPlacement
  // sends.
  Take();
  ASSERT_TRUE(SetWindowPlacement(form, &wp));
  EXPECT_FALSE(server_.Shown(form));
  EXPECT_EQ(server_.Bounds(form).left, -50);
  EXPECT_EQ(server_.Bounds(form).bottom, 410);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"C:" + std::to_string(WM_MOVE), "C:" + std::to_string(WM_SIZE)}));
  WINDOWPLACEMENT back;
  GetWindowPlacement(form, &back);
  EXPECT_EQ(back.ptMinPosition.x, 5);
  // The rectangle comes back as it was set, even though the form was never shown.
  EXPECT_EQ(back.rcNormalPosition.right, 250);

  WINDOWPLACEMENT wrongLength;
  wrongLength.length = 40;
  EXPECT_FALSE(GetWindowPlacement(form, &wrongLength));
}

TEST_F(WindowModel, MaximizeCoversTheScreenAndRestoreBringsBackTheNormalRectangle) {
  const HWND form = MakeForm();
  ShowWindow(form, SW_SHOW);
  server_.SetShowState(form, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(form));
  EXPECT_EQ(server_.Bounds(form).right, 1024);
  WINDOWPLACEMENT wp;
  GetWindowPlacement(form, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition.left, 100);
  server_.SetShowState(form, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(form));
  // Restoring from minimized returns to the state before it, so a second restore is needed to
  // reach the normal rectangle.
  server_.SetShowState(form, SW_SHOWNORMAL);  // back to maximized, as it was before
  EXPECT_TRUE(IsZoomed(form));
  ShowWindow(form, SW_SHOWNORMAL);
  EXPECT_EQ(server_.Bounds(form).right, 269);
  EXPECT_EQ(server_.Window(form).showState, SW_SHOWNORMAL);
}

TEST_F(WindowModel, ExtremeCoordinatesNeverOverflow) {
  const HWND form = MakeForm();
  const HWND child = CreateWindow(Child(WindowClass::Button, form, "b", RECT{0, 0, 10, 10}));
  constexpr LONG kMin = -2147483647 - 1;
  constexpr LONG kMax = 2147483647;
  ShowWindow(form, SW_SHOW);
  ASSERT_TRUE(MoveWindow(form, kMax - 10, kMin, kMax, kMax));
  RECT b;
  GetWindowBounds(form, &b);
  EXPECT_EQ(b.left, kMax - 10);
  EXPECT_EQ(b.right, kMax);  // the far edge stops at the largest coordinate
  RECT client;
  GetClientRect(form, &client);
  // The clamped form runs from kMax - 10 to kMax, hence the 10.
  EXPECT_EQ(client.right, 2);  // 10 wide less the frame's 8
  MoveWindow(child, kMax, kMax, 5, 5);
  RECT screen;
  GetWindowRect(child, &screen);
  EXPECT_EQ(screen.left, kMax);
  WINDOWPLACEMENT wp;
  GetWindowPlacement(form, &wp);
  wp.rcNormalPosition = RECT{kMax, kMax, kMin, kMin};
  wp.showCmd = SW_SHOWNORMAL;
  ASSERT_TRUE(SetWindowPlacement(form, &wp));
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 0);
  EXPECT_EQ(client.bottom, 0);
  // The round trip must bring back the left edge kMax unchanged, so the normal rectangle is kept
  // apart from the maximized bounds.
  server_.SetShowState(form, SW_SHOWMAXIMIZED);
  server_.SetShowState(form, SW_SHOWNORMAL);
  EXPECT_EQ(server_.Bounds(form).left, kMax);
}

}  // namespace
}  // namespace win_model_test
