// Forms of the class library on the Qt server. The desktop end of a drop:
// file URLs dragged onto the real widget of a form reach its drop target's
// OnFileDrop, also after the form's window has been re-created by switching
// always-on-top. Minimizing through the application window.
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QUrl>
#include <QWindow>
#include <string>
#include <vector>

#include "hooks/DROPDST.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

struct Dropped {
  std::vector<std::string> files;
  int x = 0, y = 0;
};

class QtForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application->Initialize();
    vcl::Application->SetTitle("orvella");
    vcl::Application->CreateForm(form_);
    form_->SetBorderStyle(vcl::bsSizeToolWin);
    form_->SetFormStyle(vcl::fsStayOnTop);
    form_->SetBounds(152, 585, 169, 100);
    form_->Show();
    drop_ = new TDropDst(form_);
    drop_->SetOnFileDrop([this](vcl::TObject*, vcl::TStrings* files, int x, int y) {
      Dropped d{{}, x, y};
      for (int i = 0; i < files->Count(); ++i) d.files.push_back(files->Strings(i));
      seen_.push_back(d);
    });
    drop_->SetTarget(htForm);
  }
  void TearDown() override { vcl::Application->DestroyForms(); }

  // Drags the URLs from a file manager onto the form's widget and drops them
  // at `at` (client coordinates); true when the widget took the drop.
  bool DragAndDrop(const QList<QUrl>& urls, QPoint at) {
    QWidget* widget = server_.WidgetOf(form_->Handle());
    EXPECT_NE(widget, nullptr);
    if (widget == nullptr) return false;
    QMimeData mime;
    mime.setUrls(urls);
    QWindow* window = widget->windowHandle();
    QWindowSystemInterface::handleDrag(window, &mime, at, Qt::CopyAction, Qt::LeftButton, {});
    bool taken = QWindowSystemInterface::handleDrop(window, &mime, at, Qt::CopyAction, Qt::LeftButton, {})
                     .isAccepted();
    vcl::Application->ProcessMessages();
    return taken;
  }

  int argc_ = 0;
  qtserver::QtWindowServer server_{argc_, nullptr};
  vcl::TForm* form_ = nullptr;
  TDropDst* drop_ = nullptr;
  std::vector<Dropped> seen_;
};

TEST_F(QtForms, DroppedFilesReachOnFileDropWithPathsAndPoint) {
  const std::string longName = "/tmp/" + std::string(300, 'x') + ".mid";  // past the old 260-byte buffer
  ASSERT_TRUE(DragAndDrop({QUrl::fromLocalFile("/tmp/曲.mid"), QUrl::fromLocalFile("/tmp/アルバム/"),
                           QUrl::fromLocalFile(QString::fromStdString(longName))},
                          QPoint(40, 30)));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].files, (std::vector<std::string>{"/tmp/曲.mid", "/tmp/アルバム", longName}));
  EXPECT_EQ(seen_[0].x, 40);
  EXPECT_EQ(seen_[0].y, 30);
  EXPECT_EQ(win::OpenDropCount(), 0);

  drop_->SetAcceptDrop(false);
  EXPECT_FALSE(DragAndDrop({QUrl::fromLocalFile("/tmp/a.mid")}, QPoint(40, 30)));
  EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(QtForms, DropsStillArriveAfterAlwaysOnTopWasSwitchedOffAndOn) {
  for (vcl::TFormStyle style : {vcl::fsNormal, vcl::fsStayOnTop}) {
    const win::HWND before = form_->Handle();
    form_->SetFormStyle(style);
    vcl::Application->ProcessMessages();  // the drop target's re-hook request
    ASSERT_NE(form_->Handle(), before);
    ASSERT_TRUE(DragAndDrop({QUrl::fromLocalFile("/tmp/a.mid")}, QPoint(5, 50)));
  }
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].files, std::vector<std::string>{"/tmp/a.mid"});
  EXPECT_EQ(seen_[1].y, 50);
}

// The main form is minimized through the application window: the desktop
// shows the form minimized, and the user's restoring it on the desktop
// restores the application.
TEST_F(QtForms, MinimizedWithTheApplicationAndRestoredByTheUser) {
  QWidget* widget = server_.WidgetOf(form_->Handle());
  ASSERT_NE(widget, nullptr);
  vcl::Application->Minimize();
  vcl::Application->ProcessMessages();  // the desktop's word that it is minimized
  EXPECT_TRUE(widget->isMinimized());
  EXPECT_EQ(form_->WindowState(), vcl::wsNormal);

  QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      widget->windowHandle(), Qt::WindowNoState);
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(vcl::Application->Minimized()) << "the user's restore did not reach the application";
  EXPECT_FALSE(widget->isMinimized());
  EXPECT_TRUE(widget->isVisible());

  QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      widget->windowHandle(), Qt::WindowMinimized);
  vcl::Application->ProcessMessages();
  EXPECT_TRUE(vcl::Application->Minimized());
}

TEST_F(QtForms, MaximizedTheControlsFillTheWidget) {
  // The main window's rule: the list box is the client area less the button
  // row, which is the outer size less 8 and 51.
  auto* list = new vcl::TListBox(form_);
  list->SetParent(form_);
  list->SetBounds(0, 24, 161, 49);
  form_->SetOnResize(
      [this, list](vcl::TObject*) { list->SetBounds(0, 24, form_->Width() - 8, form_->Height() - 51); });
  form_->SetWindowState(vcl::wsMaximized);
  for (int i = 0; i < 5; ++i) vcl::Application->ProcessMessages();
  QWidget* widget = server_.WidgetOf(form_->Handle());
  QWidget* box = server_.WidgetOf(list->Handle());
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(widget->isMaximized());
  EXPECT_GT(widget->width(), 161);
  EXPECT_EQ(box->geometry().right() + 1, widget->width()) << "a strip right of the list";
  EXPECT_EQ(box->geometry().bottom() + 1, widget->height()) << "a strip below the list";

  form_->SetWindowState(vcl::wsNormal);
  for (int i = 0; i < 5; ++i) vcl::Application->ProcessMessages();
  EXPECT_EQ(widget->size(), QSize(161, 73));
  EXPECT_EQ(box->geometry(), QRect(0, 24, 161, 49));
}

TEST_F(QtForms, AMinimizedFormShownAgainIsRestored) {
  vcl::TForm* viewer = nullptr;
  vcl::Application->CreateForm(viewer);
  viewer->SetBounds(40, 50, 300, 200);
  viewer->Show();
  vcl::Application->ProcessMessages();
  QWidget* widget = server_.WidgetOf(viewer->Handle());
  ASSERT_NE(widget, nullptr);
  QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      widget->windowHandle(), Qt::WindowMinimized);
  vcl::Application->ProcessMessages();
  ASSERT_TRUE(win::IsIconic(viewer->Handle()));
  viewer->Show();
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(win::IsIconic(viewer->Handle()));
  EXPECT_FALSE(widget->isMinimized());
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(win::GetForegroundWindow(), viewer->Handle());
}

TEST_F(QtForms, MemoTabStopsAreEightCharacterCells) {
  auto* memo = new vcl::TMemo(form_);
  memo->SetParent(form_);
  memo->SetBounds(0, 0, 400, 60);
  memo->SetFont(vcl::TFont{"ＭＳ ゴシック", 13, win::SHIFTJIS_CHARSET, false, vcl::fpFixed});
  memo->SetText("\tX\n        X\nab\tX\n        X");
  vcl::Application->ProcessMessages();
  auto* edit = qobject_cast<QPlainTextEdit*>(server_.WidgetOf(memo->Handle()));
  ASSERT_NE(edit, nullptr);
  // The x at which the character at `column` of line `line` starts.
  const auto x = [edit](int line, int column) {
    QTextCursor cursor(edit->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    return edit->cursorRect(cursor).x();
  };
  EXPECT_EQ(x(0, 1), x(1, 8)) << "a tab at the line's start reaches the ninth cell";
  EXPECT_EQ(x(2, 3), x(3, 8)) << "a tab after two cells reaches the ninth cell too";
}

}  // namespace
