// Forms of the class library on the Qt server. The desktop end of a drop:
// file URLs dragged onto the real widget of a form reach its drop target's
// OnFileDrop, also after the form's window has been re-created by switching
// always-on-top. Minimizing through the application window.
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <string>
#include <vector>

#include "hooks/DROPDST.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"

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

}  // namespace
