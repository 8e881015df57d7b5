/*
 * Drives the window model through its free functions and asks a HeadlessServer what it was told.
 * Those calls name no server: constructing one is what connects it to the model, so each test
 * makes its server before the calls it wants observed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessServer.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

// Sets only what the tests vary plus a fixed size; a parent of 0 makes a top-level window, and a
// caller that needs a window procedure adds it afterwards.
CreateParams Params(WindowClass cls, HWND parent, const std::string& text) {
  CreateParams p;
  p.windowClass = cls;
  p.parent = parent;
  p.text = text;
  p.bounds = RECT{0, 0, 50, 20};
  return p;
}

TEST(HeadlessServer, KnowsOnlyWhatTheModelToldIt) {
  const HWND early = CreateWindow(Params(WindowClass::Form, 0, "before"));
  headless::HeadlessServer server;  // windows made before it are replayed
  ASSERT_TRUE(server.Exists(early));
  EXPECT_EQ(server.Text(early), "before");
  const HWND form = CreateWindow(Params(WindowClass::Form, 0, "form"));
  const HWND child = CreateWindow(Params(WindowClass::Button, form, "child"));
  ShowWindow(child, SW_SHOW);
  // A visible child of a hidden form is not seen.
  EXPECT_FALSE(server.Shown(child));
  ShowWindow(form, SW_SHOW);
  EXPECT_TRUE(server.Shown(child));
  SetWindowText(child, "renamed");
  EXPECT_EQ(server.ChildByText(form, "renamed"), child);
  EXPECT_EQ(server.ChildByText(form, "child"), 0u);
  // Destroying the form takes its child along. Afterwards Exists answers false for the child,
  // while Window throws.
  DestroyWindow(form);
  EXPECT_FALSE(server.Exists(child));
  EXPECT_THROW(server.Window(child), std::out_of_range);
}

TEST(HeadlessServer, AnswersMessageBoxesAndChoosesOnlyEnabledMenuEntries) {
  headless::HeadlessServer server;
  // The owner records the commands that reach it.
  std::vector<WPARAM> commands;
  CreateParams p = Params(WindowClass::Utility, 0, "");
  // The procedure writes to commands by reference, so that vector must outlive the window.
  p.proc = MakeWindowProc([&commands](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_COMMAND) commands.push_back(w);
    return 0;
  });
  const HWND owner = CreateWindow(p);
  // Until an answer is set, the server gives IDOK, even to a box with only Yes and No buttons.
  EXPECT_EQ(MessageBox(owner, "text", "title", MB_YESNO), IDOK);
  server.SetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBox(owner, "again", "title", MB_YESNO), IDNO);
  ASSERT_EQ(server.MessageBoxes().size(), 2u);
  EXPECT_EQ(server.MessageBoxes()[1].text, "again");

  const std::vector<MenuEntry> menu = {MenuEntry{1, "on", false, true}, MenuEntry{2, "off", false, false}};
  TrackPopupMenu(menu, POINT{3, 4}, owner);
  EXPECT_FALSE(server.ChooseMenuItem("off"));  // disabled: nothing is sent, the menu closes
  EXPECT_FALSE(server.Menu().has_value());
  EXPECT_FALSE(server.ChooseMenuItem("on"));  // no menu open any more
  EXPECT_TRUE(commands.empty());

  // Opened again because the refused choice closed the first menu.
  TrackPopupMenu(menu, POINT{3, 4}, owner);
  EXPECT_TRUE(server.ChooseMenuItem("on"));  // the owner hears the entry's command
  // The entry's id 1 is in the low word; the high word is 0, as for any menu command.
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(1, 0)}));
  EXPECT_FALSE(server.Menu().has_value());
  DestroyWindow(owner);
  // Freed only after the window that uses it is gone.
  FreeObjectInstance(p.proc);
}

}  // namespace
