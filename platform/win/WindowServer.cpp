// The user's actions, as a window server reports them, turned into the
// messages the target platform sends for them.
#include "platform/win/WindowServer.h"

#include "platform/win/Context.h"
#include "platform/win/Drop.h"

namespace win {

namespace {

// The modifiers of the key being handled.
UINT& Modifiers() { return Context::Current().Modifiers(); }

// Sends WM_COMMAND for a control's notification to its parent. Only the
// parent and the id are read: a list box's record holds all its entries.
void NotifyParent(HWND control, WORD code) {
  const HWND parent = GetParent(control);
  if (parent == 0) return;
  // WM_COMMAND holds the id in the low 16 bits and the code in the high ones, so a wider id is
  // cut. The control's handle goes along in the last parameter.
  const auto id = static_cast<WORD>(GetWindowLong(control, GWL_ID));
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), static_cast<LPARAM>(control));
}

bool SendKey(UINT msg, HWND hwnd, WORD virtualKey, UINT modifiers) {
  // Handle 0 means the window with the focus. When nothing has it, the handle stays 0 and the key
  // is refused below.
  if (hwnd == 0) hwnd = GetFocus();
  if (!IsWindow(hwnd)) return false;
  // Saved and put back, because a handler may cause another key to be reported inside this one;
  // the outer key then finds its own modifiers again.
  const UINT saved = Modifiers();
  Modifiers() = modifiers;
  const LRESULT taken = SendMessage(hwnd, msg, virtualKey, 0);
  Modifiers() = saved;
  // A nonzero answer from the procedure means it used up the key.
  return taken != 0;
}

}  // namespace

UINT GetKeyModifiers() { return Modifiers(); }

void RunWhenOnScreen(std::function<void()> run) {
  if (WindowServer* server = GetWindowServer()) {
    server->WhenOnScreen(std::move(run));
  } else {
    // Without a server there is no screen to wait for, so the function runs before this call
    // returns.
    run();
  }
}

void ReportClick(HWND button) { NotifyParent(button, BN_CLICKED); }

void ReportSelect(HWND listBox, int index) {
  // A bad index sends nothing. Choosing the item that is already selected still notifies the
  // parent, since ListBoxSetSelection answers TRUE for it.
  if (!ListBoxSetSelection(listBox, index)) return;
  NotifyParent(listBox, LBN_SELCHANGE);
}

bool ReportKeyDown(HWND hwnd, WORD virtualKey, UINT modifiers) {
  return SendKey(WM_KEYDOWN, hwnd, virtualKey, modifiers);
}

bool ReportKeyUp(HWND hwnd, WORD virtualKey, UINT modifiers) {
  return SendKey(WM_KEYUP, hwnd, virtualKey, modifiers);
}

bool ReportContextMenu(HWND hwnd, POINT screenPoint) {
  return SendMessage(hwnd, WM_CONTEXTMENU, static_cast<WPARAM>(hwnd),
                     MAKELPARAM(screenPoint.x, screenPoint.y)) != 0;
}

void ReportTrackBarScroll(HWND trackBar, int position, bool ended) {
  WindowInfo info;
  if (!GetWindowInfo(trackBar, &info) || info.windowClass != WindowClass::TrackBar) return;
  TrackBarSetPosition(trackBar, position);
  if (info.parent == 0) return;
  const WORD code = ended ? TB_ENDTRACK : TB_THUMBTRACK;
  // Read back after setting, so the parent gets the position the track bar now holds, not the one
  // that was reported.
  const int at = TrackBarGetPosition(trackBar);
  SendMessage(info.parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(at)),
              static_cast<LPARAM>(trackBar));
}

void ReportTimer(HWND hwnd, UINT id) {
  // A report may arrive after the timer was killed; it is dropped here, so no WM_TIMER follows
  // KillTimer.
  if (TimerInterval(hwnd, id) == 0) return;
  SendMessage(hwnd, WM_TIMER, id, 0);
}

void ReportTextEdited(HWND memo, const std::string& text) {
  // A text that the memo refuses, such as one over its limit, sends no EN_CHANGE.
  if (!SetWindowText(memo, text)) return;
  NotifyParent(memo, EN_CHANGE);
}

void ReportMoveResize(HWND hwnd, const RECT& bounds) {
  // Goes through MoveWindow, so a report for a minimized or maximized window changes only its
  // normal bounds.
  MoveWindow(hwnd, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

void ReportShowState(HWND hwnd, int showState) {
  // Any state other than minimized or maximized is taken as a restore. The change travels as
  // WM_SYSCOMMAND, so the window's procedure sees it before the default one calls ShowWindow.
  WPARAM command = SC_RESTORE;
  if (showState == SW_SHOWMINIMIZED || showState == SW_MINIMIZE) command = SC_MINIMIZE;
  if (showState == SW_SHOWMAXIMIZED) command = SC_MAXIMIZE;
  SendMessage(hwnd, WM_SYSCOMMAND, command, 0);
}

void ReportClose(HWND hwnd) { SendMessage(hwnd, WM_CLOSE, 0, 0); }

void ReportFocus(HWND hwnd) { SetFocus(hwnd); }

void ReportMenuChoice(HWND owner, UINT id) {
  // The last parameter is 0 where NotifyParent sends a control's handle, which is how an owner
  // tells a menu choice from a control's notification.
  SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

bool ReportDrop(HWND hwnd, const std::vector<std::string>& paths, POINT clientPoint) {
  return DeliverDrop(hwnd, paths, clientPoint);
}

}  // namespace win
