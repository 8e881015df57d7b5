// ShellExecute "OPEN" on the desktop: the address goes to the desktop's URL
// handler (Qt's, which would start the browser through xdg-open); here a
// handler registered for the scheme stands in for the browser.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <vector>

#include "platform/qt/QtWindowServer.h"
#include "platform/win/Shell.h"

namespace {

class Browser : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST(QtShell, OpenHandsTheAddressToTheDesktop) {
  int argc = 0;
  qtserver::QtWindowServer server(argc, nullptr);
  Browser browser;
  QDesktopServices::setUrlHandler("https", &browser, "open");
  EXPECT_GT(win::ShellExecute(0, "OPEN", "https://orvella.example.org/page?x=1", "", "", 5), 32);
  EXPECT_EQ(win::ShellExecute(0, "PRINT", "https://orvella.example.org/", "", "", 5), win::SE_ERR_NOASSOC);
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_EQ(browser.opened[0], QUrl("https://orvella.example.org/page?x=1"));
}

}  // namespace

#include "QtShellTest.moc"
