// Popup menus, message boxes, the file dialog and handing a URL to the
// desktop.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "platform/qt/QtText.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/qt/SessionEnd.h"

namespace qtserver {

namespace {

// Counts a modal loop of the server's while it runs (QtWindowServer::modal_).
class ModalLoop {
 public:
  explicit ModalLoop(int& depth) : depth_(depth) { ++depth_; }
  ~ModalLoop() { --depth_; }
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

 private:
  int& depth_;
};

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

// Qt's own file dialog sizes its list's columns for short English texts
// ("10/29/81 02:02PM"), so a Japanese date or a long type is cut. Whenever
// the list's contents change (a folder read, the sizes and types filled in
// after it, which the model does a little later), every column gets the
// width its contents need (the name at most half the screen, the others a
// quarter), and the dialog grows to show them, within the screen. A native
// dialog of the desktop has no such list and is left as it is.
void FitColumns(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>();
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (tree == nullptr || model == nullptr) return;
  auto fit = [&dialog, tree] {
    QHeaderView* header = tree->header();
    const QRect screen = dialog.screen()->availableGeometry();
    for (int c = 0; c < header->count(); ++c) {
      const int wanted = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c);
      const int limit = c == 0 ? screen.width() / 2 : screen.width() / 4;
      if (header->sectionSize(c) < wanted) header->resizeSection(c, std::min(wanted, limit));
    }
    const int missing = header->length() - tree->viewport()->width();
    QRect frame = dialog.frameGeometry();
    if (missing > 0)
      dialog.resize(std::min(dialog.width() + missing, screen.width() - (frame.width() - dialog.width())),
                    dialog.height());
    // Within the screen (it opens over a small window near the screen's edge).
    frame = dialog.frameGeometry();
    const QPoint inside(
        std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() - frame.width() + 1)),
        std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() - frame.height() + 1)));
    if (inside != frame.topLeft()) dialog.move(dialog.pos() + (inside - frame.topLeft()));
  };
  // Once for a burst of changes.
  auto* later = new QTimer(&dialog);
  later->setSingleShot(true);
  later->setInterval(30);
  QObject::connect(later, &QTimer::timeout, &dialog, fit);
  auto again = [later] { later->start(); };
  QObject::connect(model, &QFileSystemModel::directoryLoaded, later, again);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, later, again);
  QObject::connect(model, &QAbstractItemModel::dataChanged, later, again);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, later, again);
}

}  // namespace

void QtWindowServer::AddMenuEntries(QMenu* menu, win::HWND owner,
                                    const std::vector<win::MenuEntry>& entries) {
  QActionGroup* radios = nullptr;  // the group of the radio entries in a row
  for (const win::MenuEntry& entry : entries) {
    if (!entry.radio) radios = nullptr;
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
    if (entry.radio) {
      if (radios == nullptr) radios = new QActionGroup(menu);
      radios->addAction(action);
    }
    action->setCheckable(entry.checked || entry.radio);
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
  return RunFileDialog(owner, request, nullptr, path);
}

bool QtWindowServer::SaveFileDialog(win::HWND owner, const win::SaveFileRequest& request, std::string& path) {
  return RunFileDialog(owner, request, &request, path);
}

// The dialog of both: for opening an existing file, or (`save` given) for
// naming a file to write, proposing its name and asking before replacing one.
bool QtWindowServer::RunFileDialog(win::HWND owner, const win::OpenFileRequest& request,
                                   const win::SaveFileRequest* save, std::string& path) {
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
  QFileDialog dialog(parent, Q(request.title), QFile::decodeName(request.folder.c_str()), filters.join(";;"));
  if (save != nullptr) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!save->extension.empty()) dialog.setDefaultSuffix(Q(save->extension));
    if (!save->fileName.empty()) dialog.selectFile(QFile::decodeName(save->fileName.c_str()));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  dialog.setViewMode(QFileDialog::Detail);
  FitColumns(dialog);
  QString chosen;
  Report([&] {
    ModalLoop modal(modal_);
    WakeUp();  // what was posted before the dialog opened is taken in its loop
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  });
  if (chosen.isEmpty()) return false;
  // The file's name as the file system has it (a path, not display text).
  QByteArray bytes = QFile::encodeName(chosen);
  path.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

int QtWindowServer::MessageBox(win::HWND owner, const std::string& text, const std::string& caption,
                               win::UINT type) {
  int answer = 0;
  if (WriteBoxInsteadOfShowing(caption, text, type, answer)) return answer;
  // The box belongs to its owner's top-level window, so it stays above a
  // window that is always on top; without one, it is on top itself.
  QWidget* parent = WidgetOf(owner);
  if (parent != nullptr) parent = parent->window();
  if (parent == nullptr || !parent->isVisible()) parent = QApplication::activeWindow();
  QMessageBox box(IconOf(type), Q(caption), Q(text), ButtonsOf(type), parent);
  if (parent == nullptr) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  int result = 0;
  Report([&] {
    ModalLoop modal(modal_);
    WakeUp();
    result = box.exec();
  });
  return AnswerOf(result, type);
}

bool QtWindowServer::OpenUrl(const std::string& url) {
  QUrl target = QUrl::fromUserInput(Q(url));
  return target.isValid() && QDesktopServices::openUrl(target);
}

}  // namespace qtserver
