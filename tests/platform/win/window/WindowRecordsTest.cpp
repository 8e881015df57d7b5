/*
 * Covers two exchanges with the desktop: files dropped on a form and addresses opened through the
 * shell. The server plays the desktop in both, offering drops and recording opened addresses,
 * while the test reads the results through the model's calls.
 */
#include "tests/platform/win/window/WindowModelFixture.h"

namespace win_model_test {
namespace {

TEST_F(WindowModel, DropsReachOnlyAWindowThatAcceptsThem) {
  const HWND form = MakeForm();
  std::vector<std::string> files;
  POINT point;
  BOOL inClient = TRUE;
  // Copies names and point out while the drop is open, since DragFinish ends it before the checks
  // run.
  const WNDPROC reader = MakeObjectInstance([&](TMessage& m) {
    if (m.Msg != WM_DROPFILES) return;
    const auto drop = static_cast<HDROP>(m.WParam);
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char buffer[261];
      DragQueryFile(drop, i, buffer, 260);
      files.emplace_back(buffer);
    }
    inClient = DragQueryPoint(drop, &point);
    DragFinish(drop);
  });
  SetWindowLong(form, GWL_WNDPROC, reader);

  // Refused because the form has not yet asked for drops; the file count of 3 below confirms that
  // nothing was delivered.
  EXPECT_FALSE(server_.Drop(form, {"/a.mid"}, POINT{1, 1}));
  DragAcceptFiles(form, TRUE);
  EXPECT_TRUE(server_.Window(form).acceptDrops);
  const std::string longPath = "/" + std::string(300, 'x');
  // The x of -3 lies left of the client area, so the point is passed on as it is but reported as
  // outside.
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

TEST_F(WindowModel, ShellOpenGoesToTheDesktopAndOtherVerbsAreRefused) {
  EXPECT_GT(ShellExecute(0, "OPEN", "https://example.org/", "", "", SW_SHOW), 32);
  EXPECT_EQ(ShellExecute(0, "print", "https://example.org/", "", "", SW_SHOW), SE_ERR_NOASSOC);
  server_.SetOpenUrlResult(false);
  EXPECT_EQ(ShellExecute(0, "open", "https://example.org/x", "", "", SW_SHOW), SE_ERR_NOASSOC);
  EXPECT_EQ(server_.OpenedUrls(),
            (std::vector<std::string>{"https://example.org/", "https://example.org/x"}));
}

}  // namespace
}  // namespace win_model_test
