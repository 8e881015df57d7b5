#include "platform/qt/QtWindowServer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include "platform/qt/Drops.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Identity.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"
#include "platform/qt/StartupProbe.h"
#include "platform/qt/Widgets.h"

namespace qtserver {

using win::HWND;

// Receives the widgets' events (as an event filter) and the wake-up events,
// and is the context of the server's queued calls.
class QtWindowServer::EventHub : public QObject {
 public:
  static constexpr QEvent::Type kWakeEvent = QEvent::User;

  explicit EventHub(QtWindowServer* server) : server_(server) {}

  // Installed on the widgets, and on the viewport of those that scroll.
  bool eventFilter(QObject* watched, QEvent* event) override { return server_->OnEvent(watched, event); }

  bool event(QEvent* event) override {
    if (event->type() == kWakeEvent) {
      server_->wakePending_ = false;
      if (server_->modal_ > 0) win::DispatchPostedMessages();
      return true;
    }
    return QObject::event(event);
  }

 private:
  QtWindowServer* server_;
};

// Watches the application's windows for the first expose of a top-level one.
class QtWindowServer::ScreenWatch : public QObject {
 public:
  // On the application, because expose events go to the QWindow and not to the widgets the hub
  // filters.
  explicit ScreenWatch(QtWindowServer* server) : server_(server) { qApp->installEventFilter(this); }
  ~ScreenWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !seen_) {
      auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed() && window->isTopLevel()) {
        seen_ = true;
        // Queued behind the painting of this expose, and then once more
        // behind whatever that painting queued in turn: the work that waits
        // for the window never comes before the first frame is done.
        QTimer::singleShot(0, server_->Context(), [server = server_] {
          QTimer::singleShot(0, server->Context(), [server] { server->RunOnScreen(); });
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QtWindowServer* server_;
  bool seen_ = false;
};

// An application that exists already is used and not owned. Otherwise the platform is prepared
// first, because Qt reads QT_QPA_PLATFORM while the QApplication is constructed.
QtWindowServer::QtWindowServer(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    PreparePlatform();
    ownApp_ = std::make_unique<QApplication>(argc, argv);
  }
  // Qt would otherwise quit its event loop when the last window closes; the model's close handling
  // decides what a close means.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallDesktopIdentity();
  InstallJapaneseFallbacks();
  // Menus and message boxes use the desktop's face; Japanese text in them
  // comes from an installed Japanese face.
  QFont appFont = QApplication::font();
  // The desktop's own families stay in front, so the Japanese ones serve only for characters those
  // lack.
  QStringList families = appFont.families();
  if (families.isEmpty()) families << appFont.family();
  families << "IPAPGothic"
           << "VL PGothic"
           << "Noto Sans CJK JP"
           << "IPAGothic";
  appFont.setFamilies(families);
  QApplication::setFont(appFont);
  StartupProbe::InstallIfAsked();
  hub_ = std::make_unique<EventHub>(this);
  // Last, since the calls this lets in need the hub.
  win::SetWindowServer(this);
}

QtWindowServer::~QtWindowServer() {
  if (win::GetWindowServer() == this) win::SetWindowServer(nullptr);
  screenWatch_.reset();
  timers_.clear();
  for (auto& [hwnd, widget] : widgets_) {
    if (widget != nullptr && widget->parentWidget() == nullptr) delete widget.data();
  }
  widgets_.clear();
  for (QPointer<QWidget>& widget : dead_) delete widget.data();
  dead_.clear();
  hub_.reset();
}

// Runs the function immediately once a window has been on screen; until then it is queued, and the
// first one queued starts the watch.
void QtWindowServer::WhenOnScreen(std::function<void()> run) {
  if (onScreen_) {
    run();
    return;
  }
  whenOnScreen_.push_back(std::move(run));
  if (!screenWatch_) screenWatch_ = std::make_unique<ScreenWatch>(this);
}

void QtWindowServer::RunOnScreen() {
  onScreen_ = true;
  screenWatch_.reset();
  // What runs may ask for more; that runs at once.
  std::vector<std::function<void()>> waiting = std::move(whenOnScreen_);
  whenOnScreen_.clear();
  // The list was moved out beforehand, so nothing these functions do can change it during the
  // loop.
  for (auto& run : waiting) Report(run);
}

// Null for an unknown handle and also for a widget that Qt has deleted in the meantime. The
// callers rely on this to ignore records without a widget.
QWidget* QtWindowServer::WidgetOf(HWND hwnd) const {
  auto it = widgets_.find(hwnd);
  return it == widgets_.end() ? nullptr : it->second.data();
}

QObject* QtWindowServer::Context() const { return hub_.get(); }

HWND QtWindowServer::HandleOf(const QObject* object) { return HandleProperty(object); }

// ------------------------------------------------------------ the records

void QtWindowServer::WindowCreated(const win::WindowInfo& info) {
  // A record without a widget gets no entry in widgets_, so its later changes find nothing to act
  // on, and its children are skipped below.
  if (info.windowClass == win::WindowClass::Utility) return;
  QWidget* parent = nullptr;
  if (info.parent != 0) {
    parent = WidgetOf(info.parent);
    if (parent == nullptr) return;  // a control of a window that is not shown
  }
  QWidget* widget = MakeWidget(info, parent);
  // The filter ignores objects without a handle, so this goes before it is installed.
  SetHandle(widget, info.handle);
  widget->installEventFilter(hub_.get());
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    // In a scroll area, drags and mouse input arrive at the viewport, a widget of its own, so it
    // carries the same handle and filter.
    SetHandle(area->viewport(), info.handle);
    area->viewport()->installEventFilter(hub_.get());
  }
  // Entered before ApplyBounds, which can send WM_GETMINMAXINFO to the window's procedure: a call
  // coming back from there finds the widget.
  widgets_[info.handle] = widget;
  SetWidgetFont(widget, MakeFont(info.font));
  widget->setEnabled(info.enabled);
  ApplyAcceptDrops(widget, info.acceptDrops);
  ApplyBounds(info.handle, widget);
  // Last, so that font, enabled state and bounds are in place before the window can appear.
  ApplyShowState(info, widget);
}

// The widget of a record, with what it reports connected. Every report reads
// the handle from the widget, which is 0 once its record is destroyed.
QWidget* QtWindowServer::MakeWidget(const win::WindowInfo& info, QWidget* parent) {
  switch (info.windowClass) {
    case win::WindowClass::Form: return MakeFormWidget(info);
    case win::WindowClass::Button: {
      QPushButton* button = MakeButtonWidget(info, parent);
      QObject::connect(button, &QPushButton::clicked, hub_.get(), [this, button] {
        if (HWND h = HandleOf(button)) Report([h] { win::ReportClick(h); });
      });
      return button;
    }
    case win::WindowClass::ListBox: {
      ListBoxWidget* list = MakeListBoxWidget(info, parent);
      list->onUserSelect = [this, list](int index) {
        if (HWND h = HandleOf(list)) Report([h, index] { win::ReportSelect(h, index); });
      };
      return list;
    }
    case win::WindowClass::Memo: {
      QPlainTextEdit* memo = MakeMemoWidget(info, parent);
      QObject::connect(memo, &QPlainTextEdit::textChanged, hub_.get(), [this, memo] {
        if (HWND h = HandleOf(memo)) {
          std::string text = S(memo->toPlainText());
          Report([h, &text] { win::ReportTextEdited(h, text); });
        }
      });
      return memo;
    }
    case win::WindowClass::TrackBar: {
      QSlider* slider = MakeTrackBarWidget(info, parent);
      // Program changes are made with the signals blocked, so each of these
      // is the user's: a drag while the thumb is held, and the move that
      // completes (a release, a click on the track, a key, the wheel).
      QObject::connect(slider, &QSlider::valueChanged, hub_.get(), [this, slider](int value) {
        const bool ended = !slider->isSliderDown();
        if (HWND h = HandleOf(slider))
          Report([h, value, ended] { win::ReportTrackBarScroll(h, value, ended); });
      });
      QObject::connect(slider, &QSlider::sliderReleased, hub_.get(), [this, slider] {
        const int value = slider->value();
        if (HWND h = HandleOf(slider)) Report([h, value] { win::ReportTrackBarScroll(h, value, true); });
      });
      return slider;
    }
    case win::WindowClass::Static: return MakeStaticWidget(info, parent);
    case win::WindowClass::Utility: break;
  }
  return new QWidget(parent);
}

void QtWindowServer::WindowDestroyed(HWND hwnd) {
  DropTimers(hwnd);
  auto it = widgets_.find(hwnd);
  if (it == widgets_.end()) return;
  QPointer<QWidget> widget = it->second;
  widgets_.erase(it);
  if (widget == nullptr) return;
  // The widget may be in the middle of one of its own handlers (a click that
  // re-creates its form): it goes dark now and is deleted later.
  SetHandle(widget, 0);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget.data())) SetHandle(area->viewport(), 0);
  widget->hide();
  dead_.push_back(widget);
}

void QtWindowServer::DeleteDeadWidgets() {
  // While a report runs, a widget's own handler may be further up the stack, for instance when a
  // click handler processes events itself. Deleting that widget now would pull it away from under
  // its handler.
  if (reportDepth_ > 0 || dead_.empty()) return;
  std::vector<QPointer<QWidget>> dead;
  // Swapped out, so that a widget added to dead_ during the deletions does not disturb the loops
  // and waits for the next call.
  dead.swap(dead_);
  // Top-level ones first: they take their children with them.
  for (QPointer<QWidget>& widget : dead) {
    if (widget != nullptr && widget->parentWidget() == nullptr) delete widget.data();
  }
  // Children that went with their parents are null by now, and deleting null does nothing.
  for (QPointer<QWidget>& widget : dead) delete widget.data();
}

void QtWindowServer::TextChanged(HWND hwnd, const std::string& text) {
  QWidget* widget = WidgetOf(hwnd);
  if (widget == nullptr) return;
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(Q(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Q(text));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    QString shown = MemoText(text);
    if (memo->toPlainText() != shown) {  // not the echo of the user's own edit
      QSignalBlocker block(memo);
      SetMemoText(memo, shown);
    }
  } else if (widget->isWindow()) {
    widget->setWindowTitle(QName(text));  // captions show file names and paths
  }
}

void QtWindowServer::FontChanged(HWND hwnd, const win::FontSpec& font) {
  if (QWidget* widget = WidgetOf(hwnd)) SetWidgetFont(widget, MakeFont(font));
}

void QtWindowServer::EnabledChanged(HWND hwnd, bool enabled) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setEnabled(enabled);
}

void QtWindowServer::FocusChanged(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  // Setting the focus brings a FocusIn to OnEvent, which reports it only if the model's focus
  // differs, so the round ends there.
  if (widget != nullptr && !widget->hasFocus() && widget->isVisible()) widget->setFocus(Qt::OtherFocusReason);
}

void QtWindowServer::BringToFront(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  if (widget == nullptr || !widget->isWindow()) return;
  widget->raise();
  widget->activateWindow();
}

// --------------------------------------------------------------- list box

// The view reads the entries and their tips from the record; it is told
// only where rows came and went.

void QtWindowServer::ListInserted(HWND hwnd, int index, const std::string& /*item*/) {
  if (auto* list = dynamic_cast<ListBoxWidget*>(WidgetOf(hwnd))) {
    const bool atEnd = index == win::ListBoxCount(hwnd) - 1;
    list->Entries()->Inserted(index);
    // An entry added at the end moves no selection; one before it moves the
    // record's selection with it.
    if (!atEnd) SelectRow(list, win::ListBoxGetSelection(hwnd));
  }
}

void QtWindowServer::ListDeleted(HWND hwnd, int index) {
  if (auto* list = dynamic_cast<ListBoxWidget*>(WidgetOf(hwnd))) {
    list->Entries()->Removed(index);
    SelectRow(list, win::ListBoxGetSelection(hwnd));
  }
}

void QtWindowServer::ListChanged(HWND hwnd, int index, const std::string& /*item*/) {
  if (auto* list = dynamic_cast<ListBoxWidget*>(WidgetOf(hwnd))) list->Entries()->Changed(index);
}

void QtWindowServer::ListTipChanged(HWND /*hwnd*/, int /*index*/, const std::string& /*tip*/) {
  // The tooltip is read from the record when it is shown.
}

void QtWindowServer::ListCleared(HWND hwnd) {
  if (auto* list = dynamic_cast<ListBoxWidget*>(WidgetOf(hwnd))) list->Entries()->Cleared();
}

void QtWindowServer::ListSelectionChanged(HWND hwnd, int index) {
  if (auto* list = dynamic_cast<ListBoxWidget*>(WidgetOf(hwnd))) SelectRow(list, index);
}

// -------------------------------------------------------- track bar, timers

void QtWindowServer::TrackBarChanged(HWND hwnd, int minimum, int maximum, int position) {
  if (auto* slider = qobject_cast<QSlider*>(WidgetOf(hwnd)))
    SetSliderState(slider, minimum, maximum, position);
}

void QtWindowServer::TimerSet(HWND hwnd, win::UINT id, win::UINT elapseMs) {
  auto& timer = timers_[{hwnd, id}];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, hub_.get(),
                     [this, hwnd, id] { Report([hwnd, id] { win::ReportTimer(hwnd, id); }); });
  }
  timer->start(static_cast<int>(elapseMs));
}

void QtWindowServer::TimerKilled(HWND hwnd, win::UINT id) {
  // Deleted later: the timer may be the one whose timeout is running now.
  if (auto it = timers_.find({hwnd, id}); it != timers_.end()) {
    it->second.release()->deleteLater();
    timers_.erase(it);
  }
}

void QtWindowServer::DropTimers(HWND hwnd) {
  for (auto it = timers_.lower_bound({hwnd, 0}); it != timers_.end() && it->first.first == hwnd;) {
    it->second.release()->deleteLater();
    it = timers_.erase(it);
  }
}

// ---------------------------------------------------------- the event loop

void QtWindowServer::ProcessEvents(bool wait) {
  // Done before the wait as well, since with `wait` set the next call may block for a long time
  // with dead widgets still held.
  DeleteDeadWidgets();
  QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  // Clears up what the events just handled have destroyed.
  DeleteDeadWidgets();
}

void QtWindowServer::WakeUp() {
  // Makes a waiting ProcessEvents return. The exchange lets only the first of several calls post
  // an event, until the hub has received it. Qt owns and deletes the posted event.
  if (!wakePending_.exchange(true)) QCoreApplication::postEvent(hub_.get(), new QEvent(EventHub::kWakeEvent));
}

// ------------------------------------------------------- what the user does

bool QtWindowServer::OnEvent(QObject* watched, QEvent* event) {
  // Most events (paints, layouts, polishes, hovers) are none of the window
  // model's: they pass before the widget's handle is looked up.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::Close:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: break;
    default: return false;
  }
  const HWND hwnd = HandleOf(watched);
  if (hwnd == 0) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // A key the focused widget does not take travels on to its parents;
      // only the widget that had the focus reports it.
      if (widget != QApplication::focusWidget() && QApplication::focusWidget() != nullptr) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      if (!down && key->isAutoRepeat()) return false;
      const win::WORD vk = VirtualKey(key->key(), (key->modifiers() & Qt::KeypadModifier) != 0);
      if (vk == 0) return false;
      const win::UINT mods = KeyModifiers(key->modifiers());
      bool taken = false;
      Report([&] { taken = down ? win::ReportKeyDown(hwnd, vk, mods) : win::ReportKeyUp(hwnd, vk, mods); });
      // The widget still does what it does with the key, unless the window
      // took it for itself.
      return taken;
    }
    case QEvent::FocusIn:
      if (win::GetFocus() != hwnd) Report([hwnd] { win::ReportFocus(hwnd); });
      return false;
    case QEvent::Close:
      if (widget != nullptr && widget->isWindow()) {
        // The model decides: its WM_CLOSE handling hides or destroys it.
        event->ignore();
        Report([hwnd] { win::ReportClose(hwnd); });
        return true;
      }
      return false;
    case QEvent::Move:
    case QEvent::Resize:
      if (widget != nullptr && widget->isWindow()) OnUserMoveResize(hwnd, widget);
      return false;
    case QEvent::WindowStateChange:
      if (widget != nullptr && widget->isWindow()) OnWindowStateChange(hwnd, widget);
      return false;
    case QEvent::ContextMenu: {
      // A menu of the window's own replaces the widget's standard one.
      const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
      bool taken = false;
      Report([&] { taken = win::ReportContextMenu(hwnd, win::POINT{at.x(), at.y()}); });
      return taken;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: return OnDragEvent(hwnd, event);
    default: return false;
  }
}

}  // namespace qtserver
