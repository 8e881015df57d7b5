// The headless window server: no screen. It keeps a copy of every window as
// the model described it through the WindowServer calls (so a test reads what
// a user would see, not the model's own table; a list box's entries and
// selection are read from its record at each change, as a desktop server
// shows them), records message boxes, popup menus and opened URLs, and lets a
// test act as the user.
//
// Constructing one makes it the model's server; destroying it removes it.
// Message boxes are answered with MessageBoxAnswer() (IDOK by default). The
// screen's work area is 0, 0, 1024, 768 unless SetScreenRect (one screen) or
// SetScreenRects (several, the primary first) changes it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Window.h"
#include "platform/win/WindowServer.h"

namespace headless {

using win::HWND;

class HeadlessServer : public win::WindowServer {
 public:
  struct ShownBox {
    HWND owner = 0;
    std::string text;
    std::string caption;
    win::UINT type = 0;
  };
  struct ShownMenu {
    HWND owner = 0;
    std::vector<win::MenuEntry> entries;
    win::POINT point;
  };
  struct ShownFileDialog {
    HWND owner = 0;
    win::OpenFileRequest request;
  };
  struct ShownSaveDialog {
    HWND owner = 0;
    win::SaveFileRequest request;
  };

  HeadlessServer();
  ~HeadlessServer() override;
  HeadlessServer(const HeadlessServer&) = delete;
  HeadlessServer& operator=(const HeadlessServer&) = delete;

  // ---- acting as the user
  void Click(HWND button);
  void Select(HWND listBox, int index);
  // A key to `target` (0: the focused window). PressKey is down, then up.
  // True when the window took the key for itself (ReportKeyDown).
  bool KeyDown(win::WORD virtualKey, HWND target = 0, win::UINT modifiers = 0);
  bool KeyUp(win::WORD virtualKey, HWND target = 0, win::UINT modifiers = 0);
  void PressKey(win::WORD virtualKey, HWND target = 0, win::UINT modifiers = 0);
  // Moves a track bar's thumb: DragThumb while the button is still held,
  // MoveThumb for a move that is complete (the thumb released there, a click
  // on the track).
  void DragThumb(HWND trackBar, int position);
  void MoveThumb(HWND trackBar, int position);
  // Lets time pass: every timer set now comes due once, in the order of
  // (window, id). Returns how many came due.
  int ElapseTimers();
  // The timers set now, (window, id) -> period in milliseconds.
  const std::map<std::pair<HWND, win::UINT>, win::UINT>& Timers() const { return timers_; }
  void Focus(HWND hwnd);
  void EditText(HWND memo, const std::string& text);
  // Drags the frame: new outer size at the same position, or a new position.
  void Resize(HWND hwnd, int width, int height);
  void Move(HWND hwnd, int left, int top);
  void SetShowState(HWND hwnd, int showState);  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWNORMAL
  void Close(HWND hwnd);
  // Drops paths at a client point; false when the window does not take drops.
  bool Drop(HWND hwnd, const std::vector<std::string>& paths, win::POINT clientPoint);
  // Chooses an entry of the popup menu shown last, by caption; false (and
  // nothing sent) when no menu is open or it has no such enabled entry. The
  // menu closes either way.
  bool ChooseMenuItem(const std::string& caption);
  // The same for an entry of a submenu: `submenus` are the captions of the
  // entries that lead to it, from the top.
  bool ChooseSubmenuItem(const std::vector<std::string>& submenus, const std::string& caption);
  // The entry of the menu shown last at this path of captions, or null.
  const win::MenuEntry* MenuEntry(const std::vector<std::string>& path) const;
  void CloseMenu() { menu_.reset(); }

  // Dispatches every queued message (stops at a quit request, which is kept
  // for QuitRequested). Returns how many were dispatched.
  int ProcessMessages();
  bool QuitRequested() const { return quit_; }

  // ---- what a user sees
  bool Exists(HWND hwnd) const { return windows_.count(hwnd) != 0; }
  const win::WindowInfo& Window(HWND hwnd) const;  // throws std::out_of_range for an unknown handle
  std::string Text(HWND hwnd) const { return Window(hwnd).text; }
  win::RECT Bounds(HWND hwnd) const { return Window(hwnd).bounds; }
  // Visible itself and every parent visible.
  bool Shown(HWND hwnd) const;
  bool TopMost(HWND hwnd) const { return (Window(hwnd).exStyle & win::WS_EX_TOPMOST) != 0; }
  std::vector<std::string> Items(HWND hwnd) const { return Window(hwnd).items; }
  int Selection(HWND hwnd) const { return Window(hwnd).selected; }
  // The tooltip a user sees on entry `index` (throws std::out_of_range for
  // an index outside the list).
  std::string Tip(HWND hwnd, int index) const {
    return Window(hwnd).tips.at(static_cast<std::size_t>(index));
  }
  // The top-level windows of this class, in creation order.
  std::vector<HWND> TopLevels(win::WindowClass windowClass) const;
  // The child of `parent` whose text is `text`, or 0.
  HWND ChildByText(HWND parent, const std::string& text) const;
  std::vector<HWND> Children(HWND parent) const;

  const std::vector<ShownBox>& MessageBoxes() const { return boxes_; }
  void ClearMessageBoxes() { boxes_.clear(); }
  const std::optional<ShownMenu>& Menu() const { return menu_; }
  const std::vector<std::string>& OpenedUrls() const { return urls_; }
  // File dialogs shown; each is answered with FileDialogAnswer (none: the
  // user cancels, the default).
  const std::vector<ShownFileDialog>& FileDialogs() const { return fileDialogs_; }
  void SetFileDialogAnswer(std::optional<std::string> path) { fileAnswer_ = std::move(path); }
  // The save dialogs shown; each is answered with the path set here (none:
  // cancelled, the default), as it is, whatever the request proposed.
  const std::vector<ShownSaveDialog>& SaveDialogs() const { return saveDialogs_; }
  void SetSaveDialogAnswer(std::optional<std::string> path) { saveAnswer_ = std::move(path); }
  HWND Foreground() const { return foreground_; }
  HWND FocusWindow() const { return focus_; }
  // One line per notification, as "<call> <handle>", in order.
  const std::vector<std::string>& Log() const { return log_; }

  void SetScreenRect(const win::RECT& rect) { screens_ = {rect}; }
  void SetScreenRects(std::vector<win::RECT> rects) { screens_ = std::move(rects); }
  void SetMessageBoxAnswer(int answer) { answer_ = answer; }
  void SetOpenUrlResult(bool ok) { openUrlOk_ = ok; }

  // ---- WindowServer
  void WindowCreated(const win::WindowInfo& info) override;
  void WindowDestroyed(HWND hwnd) override;
  void TextChanged(HWND hwnd, const std::string& text) override;
  void BoundsChanged(HWND hwnd, const win::RECT& bounds) override;
  void ShowStateChanged(HWND hwnd, bool visible, int showState) override;
  void AcceptDropsChanged(HWND hwnd, bool accept) override;
  void FontChanged(HWND hwnd, const win::FontSpec& font) override;
  void EnabledChanged(HWND hwnd, bool enabled) override;
  void FocusChanged(HWND hwnd) override;
  void BringToFront(HWND hwnd) override;
  void ListInserted(HWND hwnd, int index, const std::string& item) override;
  void ListDeleted(HWND hwnd, int index) override;
  void ListChanged(HWND hwnd, int index, const std::string& item) override;
  void ListCleared(HWND hwnd) override;
  void ListSelectionChanged(HWND hwnd, int index) override;
  void TrackBarChanged(HWND hwnd, int minimum, int maximum, int position) override;
  void TimerSet(HWND hwnd, win::UINT id, win::UINT elapseMs) override;
  void TimerKilled(HWND hwnd, win::UINT id) override;
  void ListTipChanged(HWND hwnd, int index, const std::string& tip) override;
  void PopupMenu(HWND owner, const std::vector<win::MenuEntry>& entries, win::POINT screenPoint) override;
  bool OpenFileDialog(HWND owner, const win::OpenFileRequest& request, std::string& path) override;
  bool SaveFileDialog(HWND owner, const win::SaveFileRequest& request, std::string& path) override;
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, win::UINT type) override;
  bool OpenUrl(const std::string& url) override;
  win::RECT ScreenRect() const override { return screens_.front(); }
  std::vector<win::RECT> ScreenRects() const override { return screens_; }
  void ProcessEvents(bool wait) override;
  void WakeUp() override;

 private:
  win::WindowInfo& Mutable(HWND hwnd);
  void Note(const char* call, HWND hwnd);

  std::map<HWND, win::WindowInfo> windows_;
  std::map<std::pair<HWND, win::UINT>, win::UINT> timers_;
  std::vector<ShownBox> boxes_;
  std::optional<ShownMenu> menu_;
  std::vector<std::string> urls_;
  std::vector<ShownFileDialog> fileDialogs_;
  std::optional<std::string> fileAnswer_;
  std::vector<ShownSaveDialog> saveDialogs_;
  std::optional<std::string> saveAnswer_;
  std::vector<std::string> log_;
  HWND foreground_ = 0;
  HWND focus_ = 0;
  std::vector<win::RECT> screens_{win::RECT{0, 0, 1024, 768}};
  int answer_ = win::IDOK;
  bool openUrlOk_ = true;
  bool quit_ = false;

  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
};

}  // namespace headless
