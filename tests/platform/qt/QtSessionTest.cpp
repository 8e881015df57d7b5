// The program's place on the desktop: Qt's own texts in Japanese, its icon
// and menu entry; and its end from outside: a signal or the session
// manager's quit request ends the message loop as Esc does (WM_QUIT), also
// while a modal box is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "platform/qt/Identity.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/qt/SessionEnd.h"
#include "platform/win/Messages.h"

namespace {

// Takes every queued message (letting the server run its events first);
// true when a WM_QUIT was among them.
bool QuitQueued() {
  bool quit = false;
  for (int round = 0; round < 20 && !quit; ++round) {
    QApplication::processEvents();
    win::MSG msg;
    while (win::PeekMessage(&msg, true)) quit = quit || msg.message == win::WM_QUIT;
  }
  return quit;
}

TEST(QtDesktop, QtsOwnTextsAreJapaneseAndTheProgramHasItsIconAndEntry) {
  // The process's application outlives the test: a test before this one
  // may have shown a window, which gave it the icon. Without one, as in a
  // fresh process, the server itself must not set it.
  QApplication::setWindowIcon(QIcon());
  int argc = 0;
  qtserver::QtWindowServer server(argc, nullptr);
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("キャンセル"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(qtserver::kDesktopFileName));
  // No icon holds the first window back; it comes once that window is on
  // screen, every size: the task bar's built in as pixels, each the very
  // image of its PNG file.
  EXPECT_TRUE(QApplication::windowIcon().isNull());
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QApplication::windowIcon().availableSizes().contains(QSize(256, 256)); }, 5000));
  const QIcon icon = QApplication::windowIcon();
  EXPECT_EQ(
      icon.availableSizes(),
      QList<QSize>({{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
  for (int size : {16, 22, 24, 32, 48, 64}) {
    SCOPED_TRACE(size);
    const QImage file =
        QImage((QString::fromUtf8(ORVELLA_ICONS_DIR) + QStringLiteral("/orvella-%1.png")).arg(size))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              file);
  }
  EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
  EXPECT_EQ(window.windowIcon().pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

TEST(QtSession, TermIntAndHupEndTheLoopAsEscDoes) {
  int argc = 0;
  qtserver::QtWindowServer server(argc, nullptr);
  qtserver::EndOnSignalsAndSessionEnd();
  EXPECT_FALSE(QuitQueued());
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(std::raise(number), 0);  // the process lives on: the handler only notes it
    EXPECT_TRUE(QuitQueued());
  }
}

TEST(QtSession, ASignalClosesAnOpenModalBoxSoThatTheLoopCanEnd) {
  int argc = 0;
  qtserver::QtWindowServer server(argc, nullptr);
  qtserver::EndOnSignalsAndSessionEnd();
  QTimer::singleShot(100, [] { std::raise(SIGTERM); });
  // The safety net only: without the handler the box would wait for a user.
  // The test's own, so that it closes no box of a later test. What closed
  // the box is told by whether the net fired, not by the time it took: a
  // loaded machine may take seconds to make and show the first box.
  bool closedBySafetyNet = false;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&closedBySafetyNet] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      closedBySafetyNet = true;
      box->close();
    }
  });
  safety.start(60000);
  win::MessageBox(0, "終了後再度操作して下さい", "orvella warning", win::MB_OK);
  EXPECT_FALSE(closedBySafetyNet);
  EXPECT_TRUE(QuitQueued());
}

// Once a signal has ended the loop nobody is there to answer: a box due
// afterwards (the windows' teardown finds the settings file unwritable) goes
// to standard error instead of waiting for a click, and an error among them
// is counted, so that the program can end with a failure.
TEST(QtSession, AfterASignalABoxGoesToStandardErrorInsteadOfWaiting) {
  int argc = 0;
  qtserver::QtWindowServer server(argc, nullptr);
  qtserver::EndOnSignalsAndSessionEnd();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(QuitQueued());
  struct Row {
    const char* text;
    win::UINT type;
    int answer;
    int errors;  // counted so far
  };
  const Row rows[] = {
      {"/home/u/.config/orvella/orvella.ini に書き込めません.", win::MB_OK | win::MB_ICONERROR, win::IDOK, 1},
      {"書庫 a.lzh を完全には解凍できませんでした。", win::MB_OK, win::IDOK, 1},
      {"続けますか", win::MB_YESNO | win::MB_ICONQUESTION, win::IDNO, 1},
      {"ﾌｧｲﾙ /x は開けません.", win::MB_OK | win::MB_ICONERROR, win::IDOK, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Runs inside a box's own loop, should one come up.
    bool boxCameUp = false;
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        boxCameUp = true;
        box->close();
      }
    });
    testing::internal::CaptureStderr();
    const int answer = win::MessageBox(0, row.text, "orvella", row.type);
    const std::string err = testing::internal::GetCapturedStderr();
    QApplication::processEvents();
    EXPECT_FALSE(boxCameUp);
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(err, std::string("orvella: ") + row.text + "\n");
    EXPECT_EQ(qtserver::UnshownErrors(), row.errors);
  }
}

TEST(QtSession, TheSessionManagersQuitEndsTheLoop) {
  int argc = 0;
  qtserver::QtWindowServer server(argc, nullptr);
  qtserver::EndOnSignalsAndSessionEnd();
  // What Qt's session management sends the application when the session
  // manager tells the program to die.
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  EXPECT_TRUE(QuitQueued());
}

}  // namespace
