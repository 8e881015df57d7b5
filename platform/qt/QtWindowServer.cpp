#include "platform/qt/QtWindowServer.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWindow>

#include "platform/qt/Fonts.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/StartupProbe.h"
#include "platform/win/Drop.h"

namespace qtserver {

using win::HWND;

namespace {

constexpr const char* kHandleProperty = "orvellaHwnd";

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) {
  QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void SetHandle(QObject* object, HWND hwnd) { object->setProperty(kHandleProperty, static_cast<uint>(hwnd)); }

// Window flags of a form: a tool window is Qt::Tool (a utility window with a
// thin caption on X11); the caption, close box and min/max buttons follow
// the style bits; WS_EX_TOPMOST keeps it above the other windows.
Qt::WindowFlags FormFlags(win::DWORD style, win::DWORD exStyle) {
  Qt::WindowFlags flags = (exStyle & win::WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
  if ((style & win::WS_CAPTION) == 0) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & win::WS_SYSMENU) flags |= Qt::WindowCloseButtonHint;
    if (style & win::WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & win::WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (exStyle & win::WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

// The text of a memo as Qt shows it: line breaks are "\n" (a "\r\n" pair
// counts as one break).
QString MemoText(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// Every list entry has the record's item height.
class ItemHeightDelegate : public QStyledItemDelegate {
 public:
  ItemHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(height_);
    return size;
  }

 private:
  int height_;
};

// A list box as the target platform has it: only the user's input selects.
// A left click on an entry reports a selection even when the entry was
// already selected (a second click on the playing entry plays it again); the
// keyboard or dragging with the button held reports when the current entry
// changed; other buttons select nothing. The view's own moves of the current
// entry (when it gets the focus, or entries go) are not the user's.
class ListBoxWidget : public QListWidget {
 public:
  explicit ListBoxWidget(QWidget* parent) : QListWidget(parent) {}

  std::function<void(int)> onUserSelect;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      event->ignore();
      return;
    }
    QListWidget::mousePressEvent(event);
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (item != nullptr) Selected(row(item));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const int before = currentRow();
    QListWidget::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && currentRow() != before && currentRow() >= 0)
      Selected(currentRow());
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0) Selected(currentRow());
  }

 private:
  void Selected(int index) {
    if (onUserSelect) onUserSelect(index);
  }
};

void SelectRow(QListWidget* list, int index) {
  QSignalBlocker block(list);
  if (index < 0 || index >= list->count()) {
    list->clearSelection();
    list->setCurrentItem(nullptr);
  } else {
    list->setCurrentRow(index);
    list->scrollToItem(list->item(index));
  }
}

// The local paths of a drag's file URLs, in the order the desktop gave them.
// A folder's trailing "/" is cut, as the target platform names folders.
std::vector<std::string> DroppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    QByteArray path = QFile::encodeName(url.toLocalFile());
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (!path.isEmpty()) paths.emplace_back(path.constData(), static_cast<size_t>(path.size()));
  }
  return paths;
}

win::RECT InsetsOf(HWND hwnd) {
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info) || info.parent != 0) return {};
  return win::FrameInsets(info.style, info.exStyle);
}

}  // namespace

// Receives the widgets' events (as an event filter) and the wake-up events,
// and is the context of the server's queued calls.
class QtWindowServer::EventHub : public QObject {
 public:
  static constexpr QEvent::Type kWakeEvent = QEvent::User;

  explicit EventHub(QtWindowServer* server) : server_(server) {}

  bool eventFilter(QObject* watched, QEvent* event) override { return server_->OnEvent(watched, event); }

  bool event(QEvent* event) override {
    if (event->type() == kWakeEvent) {
      server_->wakePending_ = false;
      return true;
    }
    return QObject::event(event);
  }

 private:
  QtWindowServer* server_;
};

QtWindowServer::QtWindowServer(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    PreparePlatform();
    ownApp_ = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  InstallJapaneseFallbacks();
  // Menus and message boxes use the desktop's face; Japanese text in them
  // comes from an installed Japanese face.
  QFont appFont = QApplication::font();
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
  win::SetWindowServer(this);
}

QtWindowServer::~QtWindowServer() {
  if (win::GetWindowServer() == this) win::SetWindowServer(nullptr);
  for (auto& [hwnd, widget] : widgets_) {
    if (widget != nullptr && widget->parentWidget() == nullptr) delete widget.data();
  }
  widgets_.clear();
  for (QPointer<QWidget>& widget : dead_) delete widget.data();
  dead_.clear();
  hub_.reset();
}

QWidget* QtWindowServer::WidgetOf(HWND hwnd) const {
  auto it = widgets_.find(hwnd);
  return it == widgets_.end() ? nullptr : it->second.data();
}

HWND QtWindowServer::HandleOf(const QObject* object) {
  if (object == nullptr) return 0;
  QVariant v = object->property(kHandleProperty);
  return v.isValid() ? static_cast<HWND>(v.toUInt()) : 0;
}

template <typename F>
void QtWindowServer::Report(F&& report) {
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } inReport(reportDepth_);
  report();
}

// ------------------------------------------------------------ the records

void QtWindowServer::WindowCreated(const win::WindowInfo& info) {
  if (info.windowClass == win::WindowClass::Utility) return;
  QWidget* parent = nullptr;
  if (info.parent != 0) {
    parent = WidgetOf(info.parent);
    if (parent == nullptr) return;  // a control of a window that is not shown
  }
  QWidget* widget = MakeWidget(info, parent);
  SetHandle(widget, info.handle);
  widget->installEventFilter(hub_.get());
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    SetHandle(area->viewport(), info.handle);
    area->viewport()->installEventFilter(hub_.get());
  }
  widgets_[info.handle] = widget;
  widget->setFont(MakeFont(info.font));
  widget->setEnabled(info.enabled);
  ApplyAcceptDrops(widget, info.acceptDrops);
  ApplyBounds(info.handle, widget);
  ApplyShowState(info, widget);
}

QWidget* QtWindowServer::MakeWidget(const win::WindowInfo& info, QWidget* parent) {
  switch (info.windowClass) {
    case win::WindowClass::Form: {
      auto* form = new QWidget(nullptr, FormFlags(info.style, info.exStyle));
      form->setAttribute(Qt::WA_QuitOnClose, false);
      form->setWindowTitle(Q(info.text));
      return form;
    }
    case win::WindowClass::Button: {
      auto* button = new QPushButton(Q(info.text), parent);
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, hub_.get(), [this, button] {
        if (HWND h = HandleOf(button)) Report([h] { win::ReportClick(h); });
      });
      return button;
    }
    case win::WindowClass::ListBox: {
      auto* list = new ListBoxWidget(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setTextElideMode(Qt::ElideNone);
      list->setHorizontalScrollBarPolicy((info.style & win::WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
      if (info.itemHeight > 0) {
        list->setItemDelegate(new ItemHeightDelegate(info.itemHeight, list));
        list->setUniformItemSizes(true);
      }
      for (const std::string& item : info.items) list->addItem(Q(item));
      SelectRow(list, info.selected);
      list->onUserSelect = [this, list](int index) {
        if (HWND h = HandleOf(list)) Report([h, index] { win::ReportSelect(h, index); });
      };
      return list;
    }
    case win::WindowClass::Memo: {
      auto* memo = new QPlainTextEdit(parent);
      const bool wrap = (info.style & (win::ES_AUTOHSCROLL | win::WS_HSCROLL)) == 0;
      memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
      memo->setVerticalScrollBarPolicy((info.style & win::WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAlwaysOff);
      memo->setHorizontalScrollBarPolicy((info.style & win::WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
      memo->setReadOnly((info.style & win::ES_READONLY) != 0);
      {
        QSignalBlocker block(memo);
        memo->setPlainText(MemoText(info.text));
      }
      QObject::connect(memo, &QPlainTextEdit::textChanged, hub_.get(), [this, memo] {
        if (HWND h = HandleOf(memo)) {
          std::string text = S(memo->toPlainText());
          Report([h, &text] { win::ReportTextEdited(h, text); });
        }
      });
      return memo;
    }
    case win::WindowClass::Utility: break;
  }
  return new QWidget(parent);
}

void QtWindowServer::WindowDestroyed(HWND hwnd) {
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
  if (reportDepth_ > 0 || dead_.empty()) return;
  std::vector<QPointer<QWidget>> dead;
  dead.swap(dead_);
  // Top-level ones first: they take their children with them.
  for (QPointer<QWidget>& widget : dead) {
    if (widget != nullptr && widget->parentWidget() == nullptr) delete widget.data();
  }
  for (QPointer<QWidget>& widget : dead) delete widget.data();
}

void QtWindowServer::TextChanged(HWND hwnd, const std::string& text) {
  QWidget* widget = WidgetOf(hwnd);
  if (widget == nullptr) return;
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(Q(text));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    QString shown = MemoText(text);
    if (memo->toPlainText() != shown) {  // not the echo of the user's own edit
      QSignalBlocker block(memo);
      memo->setPlainText(shown);
    }
  } else if (widget->isWindow()) {
    widget->setWindowTitle(Q(text));
  }
}

void QtWindowServer::BoundsChanged(HWND hwnd, const win::RECT& /*bounds*/) {
  if (QWidget* widget = WidgetOf(hwnd)) ApplyBounds(hwnd, widget);
}

void QtWindowServer::ApplyBounds(HWND hwnd, QWidget* widget) {
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info)) return;
  const win::RECT& b = info.bounds;
  if (!widget->isWindow()) {
    widget->setGeometry(b.left, b.top, std::max(0, b.right - b.left), std::max(0, b.bottom - b.top));
    return;
  }
  // A minimized or maximized window keeps its restored rectangle in the
  // record; the desktop sizes it in those states.
  if (widget->isVisible() && (widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return;
  const win::RECT in = win::FrameInsets(info.style, info.exStyle);
  const int clientWidth = std::max(1, b.right - b.left - in.left - in.right);
  const int clientHeight = std::max(1, b.bottom - b.top - in.top - in.bottom);
  if (info.style & win::WS_THICKFRAME) {
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(clientWidth, clientHeight);
  } else {
    widget->setFixedSize(clientWidth, clientHeight);
  }
  widget->move(b.left, b.top);  // a window's position is its frame's
}

void QtWindowServer::ShowStateChanged(HWND hwnd, bool /*visible*/, int /*showState*/) {
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info)) return;
  if (info.windowClass == win::WindowClass::Utility) {
    // The application window: while it is iconic, the forms are minimized
    // with it; restored, they return to their own states.
    if (hwnd != win::ApplicationWindow()) return;
    for (auto& [formHandle, widget] : widgets_) {
      if (widget == nullptr || !widget->isWindow()) continue;
      win::WindowInfo form;
      if (!win::GetWindowInfo(formHandle, &form) || !form.visible) continue;
      if (info.showState == win::SW_SHOWMINIMIZED) {
        widget->showMinimized();
      } else {
        ApplyShowState(form, widget);
      }
    }
    return;
  }
  if (QWidget* widget = WidgetOf(hwnd)) ApplyShowState(info, widget);
}

void QtWindowServer::ApplyShowState(const win::WindowInfo& info, QWidget* widget) {
  if (!widget->isWindow()) {
    widget->setVisible(info.visible);
    return;
  }
  if (!info.visible) {
    widget->hide();
    return;
  }
  switch (info.showState) {
    case win::SW_SHOWMINIMIZED: widget->showMinimized(); break;
    case win::SW_SHOWMAXIMIZED: widget->showMaximized(); break;
    default: {
      win::WindowInfo app;
      const bool appIconic =
          win::GetWindowInfo(win::ApplicationWindow(), &app) && app.showState == win::SW_SHOWMINIMIZED;
      if (appIconic) {
        widget->showMinimized();
      } else {
        const bool wasNormal = widget->isVisible() && widget->windowState() == Qt::WindowNoState;
        widget->showNormal();
        if (!wasNormal) ApplyBounds(info.handle, widget);
      }
      break;
    }
  }
}

void QtWindowServer::ApplyAcceptDrops(QWidget* widget, bool accept) {
  widget->setAcceptDrops(accept);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->setAcceptDrops(accept);
}

void QtWindowServer::AcceptDropsChanged(HWND hwnd, bool accept) {
  if (QWidget* widget = WidgetOf(hwnd)) ApplyAcceptDrops(widget, accept);
}

void QtWindowServer::FontChanged(HWND hwnd, const win::FontSpec& font) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setFont(MakeFont(font));
}

void QtWindowServer::EnabledChanged(HWND hwnd, bool enabled) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setEnabled(enabled);
}

void QtWindowServer::FocusChanged(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  if (widget != nullptr && !widget->hasFocus() && widget->isVisible()) widget->setFocus(Qt::OtherFocusReason);
}

void QtWindowServer::BringToFront(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  if (widget == nullptr || !widget->isWindow()) return;
  widget->raise();
  widget->activateWindow();
}

// --------------------------------------------------------------- list box

void QtWindowServer::ListInserted(HWND hwnd, int index, const std::string& item) {
  if (auto* list = qobject_cast<QListWidget*>(WidgetOf(hwnd))) {
    QSignalBlocker block(list);
    list->insertItem(index, Q(item));
  }
}

void QtWindowServer::ListDeleted(HWND hwnd, int index) {
  if (auto* list = qobject_cast<QListWidget*>(WidgetOf(hwnd))) {
    QSignalBlocker block(list);
    delete list->takeItem(index);
    SelectRow(list, win::ListBoxGetSelection(hwnd));
  }
}

void QtWindowServer::ListChanged(HWND hwnd, int index, const std::string& item) {
  if (auto* list = qobject_cast<QListWidget*>(WidgetOf(hwnd))) {
    if (QListWidgetItem* entry = list->item(index)) entry->setText(Q(item));
  }
}

void QtWindowServer::ListCleared(HWND hwnd) {
  if (auto* list = qobject_cast<QListWidget*>(WidgetOf(hwnd))) {
    QSignalBlocker block(list);
    list->clear();
  }
}

void QtWindowServer::ListSelectionChanged(HWND hwnd, int index) {
  if (auto* list = qobject_cast<QListWidget*>(WidgetOf(hwnd))) SelectRow(list, index);
}

// ------------------------------------------------------ menus and boxes

void QtWindowServer::PopupMenu(HWND owner, const std::vector<win::MenuEntry>& entries,
                               win::POINT screenPoint) {
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const win::MenuEntry& entry : entries) {
    if (entry.caption == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(Q(entry.caption));
    action->setCheckable(entry.checked);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
    const win::UINT id = entry.id;
    QObject::connect(action, &QAction::triggered, hub_.get(), [this, owner, id] {
      if (win::IsWindow(owner)) Report([owner, id] { win::ReportMenuChoice(owner, id); });
    });
  }
  menu->popup(QPoint(screenPoint.x, screenPoint.y));
}

int QtWindowServer::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                               win::UINT type) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type & 0xF0) {
    case win::MB_ICONERROR: icon = QMessageBox::Critical; break;
    case win::MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case win::MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case win::MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (type & 0x0F) {
    case win::MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case win::MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
  }
  // The box belongs to its owner's top-level window, so it stays above a
  // window that is always on top; without one, it is on top itself.
  QWidget* parent = WidgetOf(owner);
  if (parent != nullptr) parent = parent->window();
  if (parent == nullptr || !parent->isVisible()) parent = QApplication::activeWindow();
  QMessageBox box(icon, Q(caption), Q(text), buttons, parent);
  if (parent == nullptr) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  int answer = 0;
  Report([&] { answer = box.exec(); });
  switch (answer) {
    case QMessageBox::Cancel: return win::IDCANCEL;
    case QMessageBox::Yes: return win::IDYES;
    case QMessageBox::No: return win::IDNO;
    case QMessageBox::Ok: return win::IDOK;
    default: return (type & 0x0F) == win::MB_OK ? win::IDOK : win::IDCANCEL;
  }
}

bool QtWindowServer::OpenUrl(const std::string& url) {
  QUrl target = QUrl::fromUserInput(Q(url));
  return target.isValid() && QDesktopServices::openUrl(target);
}

win::RECT QtWindowServer::ScreenRect() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 1024, 768};
  QRect r = screen->availableGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// ---------------------------------------------------------- the event loop

void QtWindowServer::ProcessEvents(bool wait) {
  DeleteDeadWidgets();
  QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  DeleteDeadWidgets();
}

void QtWindowServer::WakeUp() {
  if (!wakePending_.exchange(true)) QCoreApplication::postEvent(hub_.get(), new QEvent(EventHub::kWakeEvent));
}

// ------------------------------------------------------- what the user does

bool QtWindowServer::OnEvent(QObject* watched, QEvent* event) {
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
      Report([=] {
        if (down) {
          win::ReportKeyDown(hwnd, vk, mods);
        } else {
          win::ReportKeyUp(hwnd, vk, mods);
        }
      });
      return false;  // the widget still does what it does with the key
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
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (win::AcceptsDrops(hwnd) && !DroppedPaths(drag->mimeData()).empty()) {
        drag->setDropAction(Qt::CopyAction);  // never let the source move or delete its files
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths = DroppedPaths(drop->mimeData());
      if (!win::AcceptsDrops(hwnd) || paths.empty()) {
        drop->ignore();
        return true;
      }
      // The point in the client coordinates of the window: those of the
      // form's widget, or of a list's or memo's viewport (its client area,
      // inside its frame).
      const QPoint at = drop->position().toPoint();
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // Delivered once the desktop's drag has ended, as the target platform
      // posts its drop message: a handler that opens a message box or takes
      // long does not hold the file manager.
      const win::POINT point{at.x(), at.y()};
      QMetaObject::invokeMethod(
          hub_.get(),
          [this, hwnd, paths = std::move(paths), point] {
            if (win::IsWindow(hwnd)) Report([&] { win::ReportDrop(hwnd, paths, point); });
          },
          Qt::QueuedConnection);
      return true;
    }
    default: return false;
  }
}

void QtWindowServer::OnUserMoveResize(HWND hwnd, QWidget* form) {
  if (!form->isVisible() || form->windowState() != Qt::WindowNoState) return;
  win::RECT current;
  if (!win::GetWindowBounds(hwnd, &current)) return;
  const win::RECT in = InsetsOf(hwnd);
  const QPoint frame = form->pos();
  const win::RECT now{frame.x(), frame.y(), frame.x() + form->width() + in.left + in.right,
                      frame.y() + form->height() + in.top + in.bottom};
  if (now.left == current.left && now.top == current.top && now.right == current.right &&
      now.bottom == current.bottom) {
    return;  // our own change coming back from the desktop
  }
  Report([hwnd, now] { win::ReportMoveResize(hwnd, now); });
}

void QtWindowServer::OnWindowStateChange(HWND hwnd, QWidget* form) {
  if (!form->isVisible()) return;
  const Qt::WindowStates state = form->windowState();
  const int showState = (state & Qt::WindowMinimized)   ? win::SW_SHOWMINIMIZED
                        : (state & Qt::WindowMaximized) ? win::SW_SHOWMAXIMIZED
                                                        : win::SW_SHOWNORMAL;
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info)) return;
  // While the application window is iconic the forms are minimized with it,
  // whatever their own records say.
  win::WindowInfo app;
  const bool appIconic =
      win::GetWindowInfo(win::ApplicationWindow(), &app) && app.showState == win::SW_SHOWMINIMIZED;
  const int shown = appIconic ? win::SW_SHOWMINIMIZED : info.showState;
  if (showState == shown) return;
  Report([hwnd, showState] { win::ReportShowState(hwnd, showState); });
}

}  // namespace qtserver
