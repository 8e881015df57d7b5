// Popup menus, message boxes and handing a URL to the desktop.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include "platform/qt/QtText.h"
#include "platform/qt/QtWindowServer.h"

namespace qtserver {

namespace {

QMessageBox::Icon IconOf(win::UINT type) {
  switch (type & 0xF0) {
    case win::MB_ICONERROR: return QMessageBox::Critical;
    case win::MB_ICONQUESTION: return QMessageBox::Question;
    case win::MB_ICONWARNING: return QMessageBox::Warning;
    case win::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButtons ButtonsOf(win::UINT type) {
  switch (type & 0x0F) {
    case win::MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case win::MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

// The model's answer for the box's result; a box closed without a button
// answers IDOK when OK was its only button, IDCANCEL otherwise.
int AnswerOf(int result, win::UINT type) {
  switch (result) {
    case QMessageBox::Cancel: return win::IDCANCEL;
    case QMessageBox::Yes: return win::IDYES;
    case QMessageBox::No: return win::IDNO;
    case QMessageBox::Ok: return win::IDOK;
    default: return (type & 0x0F) == win::MB_OK ? win::IDOK : win::IDCANCEL;
  }
}

}  // namespace

void QtWindowServer::AddMenuEntries(QMenu* menu, win::HWND owner,
                                    const std::vector<win::MenuEntry>& entries) {
  for (const win::MenuEntry& entry : entries) {
    if (entry.caption == "-") {
      menu->addSeparator();
      continue;
    }
    if (!entry.children.empty()) {
      QMenu* submenu = menu->addMenu(Q(entry.caption));
      submenu->setEnabled(entry.enabled);
      AddMenuEntries(submenu, owner, entry.children);
      continue;
    }
    QAction* action = menu->addAction(Q(entry.caption));
    action->setCheckable(entry.checked);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
    const win::UINT id = entry.id;
    QObject::connect(action, &QAction::triggered, Context(), [this, owner, id] {
      if (win::IsWindow(owner)) Report([owner, id] { win::ReportMenuChoice(owner, id); });
    });
  }
}

void QtWindowServer::PopupMenu(win::HWND owner, const std::vector<win::MenuEntry>& entries,
                               win::POINT screenPoint) {
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AddMenuEntries(menu, owner, entries);
  menu->popup(QPoint(screenPoint.x, screenPoint.y));
}

bool QtWindowServer::OpenFileDialog(win::HWND owner, const win::OpenFileRequest& request, std::string& path) {
  QWidget* parent = WidgetOf(owner);
  if (parent != nullptr) parent = parent->window();
  // Qt's filter: "Label (*.a *.b);;Other (*)". A label that shows its patterns already keeps them.
  QStringList filters;
  for (const auto& [label, patterns] : request.filters) {
    QString text = Q(label);
    if (!text.contains('(')) text += " (" + Q(patterns) + ")";
    text.replace(';', ' ');
    filters << text;
  }
  QString chosen;
  Report([&] {
    chosen = QFileDialog::getOpenFileName(parent, Q(request.title), QFile::decodeName(request.folder.c_str()),
                                          filters.join(";;"));
  });
  if (chosen.isEmpty()) return false;
  // The file's name as the file system has it (a path, not display text).
  QByteArray bytes = QFile::encodeName(chosen);
  path.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

int QtWindowServer::MessageBox(win::HWND owner, const std::string& text, const std::string& caption,
                               win::UINT type) {
  // The box belongs to its owner's top-level window, so it stays above a
  // window that is always on top; without one, it is on top itself.
  QWidget* parent = WidgetOf(owner);
  if (parent != nullptr) parent = parent->window();
  if (parent == nullptr || !parent->isVisible()) parent = QApplication::activeWindow();
  QMessageBox box(IconOf(type), Q(caption), Q(text), ButtonsOf(type), parent);
  if (parent == nullptr) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  int result = 0;
  Report([&] { result = box.exec(); });
  return AnswerOf(result, type);
}

bool QtWindowServer::OpenUrl(const std::string& url) {
  QUrl target = QUrl::fromUserInput(Q(url));
  return target.isValid() && QDesktopServices::openUrl(target);
}

}  // namespace qtserver
