// The desktop window server: shows the window model's records as Qt 6
// widgets and reports what the user does back to the model (the Report*
// calls of WindowServer.h). The program makes it through DesktopServer.h;
// this header is for platform/qt and its tests, which reach the widgets.
//
// One widget per record (Widgets.h); utility windows have none. The server
// keeps only the map from handles to widgets; everything else it reads from
// the record when it needs it. Its work is spread by concern:
//   QtWindowServer.cpp  the map, the records' changes, the event loop and
//                       the dispatch of the widgets' events
//   Widgets.cpp         the widget of each kind of record
//   Geometry.cpp        bounds, the user's moves and resizes, the screen
//   ShowState.cpp       shown, hidden, minimized, with the application window
//   Drops.cpp           drags and drops of files
//   Dialogs.cpp         popup menus, message boxes, URLs
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/win/WindowServer.h"

class QApplication;
class QEvent;

class QMenu;

namespace qtserver {

class QtWindowServer final : public win::WindowServer {
 public:
  // Uses the running QApplication, or makes one from `argc`/`argv` (after
  // choosing the platform plugin, see QtPlatform.h) and owns it then.
  // Becomes the model's window server; destroying it removes it.
  QtWindowServer(int& argc, char** argv);
  ~QtWindowServer() override;

  QtWindowServer(const QtWindowServer&) = delete;
  QtWindowServer& operator=(const QtWindowServer&) = delete;

  // The widget that shows `hwnd`; nullptr for a Utility window or an unknown
  // handle.
  QWidget* WidgetOf(win::HWND hwnd) const;
  // The handle that `object` (a widget or a list's viewport) shows; 0 for none.
  static win::HWND HandleOf(const QObject* object);

  void WindowCreated(const win::WindowInfo& info) override;
  void WindowDestroyed(win::HWND hwnd) override;
  void TextChanged(win::HWND hwnd, const std::string& text) override;
  void BoundsChanged(win::HWND hwnd, const win::RECT& bounds) override;
  void ShowStateChanged(win::HWND hwnd, bool visible, int showState) override;
  void AcceptDropsChanged(win::HWND hwnd, bool accept) override;
  void FontChanged(win::HWND hwnd, const win::FontSpec& font) override;
  void EnabledChanged(win::HWND hwnd, bool enabled) override;
  void FocusChanged(win::HWND hwnd) override;
  void BringToFront(win::HWND hwnd) override;
  void ListInserted(win::HWND hwnd, int index, const std::string& item) override;
  void ListDeleted(win::HWND hwnd, int index) override;
  void ListChanged(win::HWND hwnd, int index, const std::string& item) override;
  void ListCleared(win::HWND hwnd) override;
  void ListSelectionChanged(win::HWND hwnd, int index) override;
  void TrackBarChanged(win::HWND hwnd, int minimum, int maximum, int position) override;
  // Each timer of the model is a QTimer whose timeout reports it.
  void TimerSet(win::HWND hwnd, win::UINT id, win::UINT elapseMs) override;
  void TimerKilled(win::HWND hwnd, win::UINT id) override;
  void ListTipChanged(win::HWND hwnd, int index, const std::string& tip) override;
  void PopupMenu(win::HWND owner, const std::vector<win::MenuEntry>& entries,
                 win::POINT screenPoint) override;
  int MessageBox(win::HWND owner, const std::string& text, const std::string& caption,
                 win::UINT type) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenFileDialog(win::HWND owner, const win::OpenFileRequest& request, std::string& path) override;
  bool SaveFileDialog(win::HWND owner, const win::SaveFileRequest& request, std::string& path) override;
  win::RECT ScreenRect() const override;
  std::vector<win::RECT> ScreenRects() const override;
  // After the first expose of a top-level window, queued behind its painting.
  void WhenOnScreen(std::function<void()> run) override;
  void ProcessEvents(bool wait) override;
  void WakeUp() override;

 private:
  bool RunFileDialog(win::HWND owner, const win::OpenFileRequest& request, const win::SaveFileRequest* save,
                     std::string& path);
  class EventHub;
  friend class EventHub;
  class ScreenWatch;
  // Runs what waited for a window on screen.
  void RunOnScreen();
  // The hub as the context of connections and queued calls.
  QObject* Context() const;

  // Adds a popup menu's entries (and their submenus) to `menu`.
  void AddMenuEntries(QMenu* menu, win::HWND owner, const std::vector<win::MenuEntry>& entries);
  // Makes the widget of a record (not yet shown).
  QWidget* MakeWidget(const win::WindowInfo& info, QWidget* parent);
  // Puts the record's bounds on its widget.
  void ApplyBounds(win::HWND hwnd, QWidget* widget);
  // Shows the record's visibility and state on its widget.
  void ApplyShowState(const win::WindowInfo& info, QWidget* widget);

  // Event handling for the widgets (EventHub calls these); true when the
  // event is consumed.
  bool OnEvent(QObject* watched, QEvent* event);
  void OnUserMoveResize(win::HWND hwnd, QWidget* form);
  void OnWindowStateChange(win::HWND hwnd, QWidget* form);
  // Drags and drops of files on a window's widget.
  bool OnDragEvent(win::HWND hwnd, QEvent* event);

  // Runs a Report* call, counting the depth so that widgets of destroyed
  // records are only deleted when no event handler of theirs is running.
  template <typename F>
  void Report(F&& report) {
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(d) { ++depth; }
      ~Depth() { --depth; }
    } inReport(reportDepth_);
    report();
  }
  void DeleteDeadWidgets();
  // Ends the timers of a window that is gone.
  void DropTimers(win::HWND hwnd);

  std::unique_ptr<QApplication> ownApp_;
  std::unique_ptr<EventHub> hub_;
  std::unique_ptr<ScreenWatch> screenWatch_;         // until a window is on screen
  std::vector<std::function<void()>> whenOnScreen_;  // what waits for it
  bool onScreen_ = false;
  std::unordered_map<win::HWND, QPointer<QWidget>> widgets_;
  std::map<std::pair<win::HWND, win::UINT>, std::unique_ptr<QTimer>> timers_;
  std::vector<QPointer<QWidget>> dead_;  // hidden, deleted when it is safe
  int reportDepth_ = 0;
  std::atomic<bool> wakePending_{false};
  // Modal dialogs and message boxes open now: while one runs, a wake-up
  // dispatches the posted messages (the outer message loop waits for it).
  int modal_ = 0;
};

}  // namespace qtserver
