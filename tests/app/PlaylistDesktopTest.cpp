// The jukebox on the desktop, as a user meets it: the program's main window
// and viewer on the Qt window server (under Xvfb, see desktop.sh), with file
// URLs dragged from a file manager onto the real widget, the buttons and the
// list clicked with the mouse, the real archiver libraries and the player on
// SDL's dummy output. Screenshots land in $ORVELLA_SCREENSHOTS.
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/media/SmfWriter.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/qt/Widgets.h"
#include "platform/vcl/Application.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestReset.h"

namespace {

namespace fs = std::filesystem;

qtserver::QtWindowServer* server = nullptr;

std::string Fixture(const std::string& name) { return std::string(ORVELLA_FIXTURES_DIR) + "/" + name; }

class PlaylistDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    const std::string exe = win::GetModuleFileName(nullptr);
    fs::remove(win::ChangeFileExt(exe, ".ini"), ignored);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("orvella");
    vcl::Application->CreateForm(Fmain);
    vcl::Application->CreateForm(FMemo);
    Fmain->Show();
    // A message box is modal: note its text and answer it, as a user would.
    boxWatch_.setInterval(50);
    QObject::connect(&boxWatch_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes_.push_back(box->text().toStdString());
        box->accept();
      }
    });
    boxWatch_.start();
    Pump(500);
  }
  void TearDown() override {
    boxWatch_.stop();
    vcl::Application->DestroyForms();
    Fmain = nullptr;
    FMemo = nullptr;
  }

  // Lets the desktop and the program run for `ms` milliseconds.
  static void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      vcl::Application->ProcessMessages();
    }
  }
  static QWidget* Widget(win::HWND hwnd) { return server->WidgetOf(hwnd); }
  static qtserver::ListBoxWidget* List() {
    return dynamic_cast<qtserver::ListBoxWidget*>(Widget(Fmain->LBfiles->Handle()));
  }

  // Drags file URLs from a file manager onto the main window and drops them
  // over its list; true when the window took the drop.
  static bool DragAndDrop(const std::vector<std::string>& paths) {
    // The URL list as a file manager writes it: each path's bytes, whatever
    // their encoding, percent-encoded.
    QByteArray list;
    for (const auto& p : paths) {
      list +=
          "file://" + QByteArray(p.data(), static_cast<qsizetype>(p.size())).toPercentEncoding("/") + "\r\n";
    }
    QMimeData mime;
    mime.setData("text/uri-list", list);
    QWindow* window = Widget(Fmain->Handle())->windowHandle();
    const QPoint at(60, 50);
    QWindowSystemInterface::handleDrag(window, &mime, at, Qt::CopyAction, Qt::LeftButton, {});
    const bool taken =
        QWindowSystemInterface::handleDrop(window, &mime, at, Qt::CopyAction, Qt::LeftButton, {})
            .isAccepted();
    Pump(300);
    return taken;
  }
  static void ClickButton(vcl::TButton* button) {
    QTest::mouseClick(Widget(button->Handle()), Qt::LeftButton);
    Pump(200);
  }
  // Scrolls the list to entry `index` and clicks it.
  static void ClickEntry(int index) {
    qtserver::ListBoxWidget* list = List();
    list->ScrollToRow(index);
    Pump(50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(index).center());
    Pump(200);
  }
  static std::vector<std::string> ShownItems() {
    std::vector<std::string> items;
    for (int i = 0; i < List()->count(); ++i) items.push_back(List()->Text(i).toStdString());
    return items;
  }
  static int ShownSelection() { return List()->SelectedRow(); }
  static std::string ShownCaption(win::HWND hwnd) {
    return Widget(hwnd)->window()->windowTitle().toStdString();
  }
  // A screenshot of a top-level window with the frame the desktop drew.
  static void Screenshot(win::HWND hwnd, const std::string& name) {
    const char* folder = std::getenv("ORVELLA_SCREENSHOTS");
    if (folder == nullptr) return;
    fs::create_directories(folder);
    QWidget* w = Widget(hwnd)->window();
    const QRect frame = w->frameGeometry();
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/" + name)));
  }
  // True when the player's position moves on: sound is being rendered.
  static bool Sounding() {
    const long long at = Fmain->mp->Position();
    for (int i = 0; i < 40 && Fmain->mp->Position() <= at; ++i) Pump(50);
    return Fmain->mp->Playing() && Fmain->mp->Position() > at;
  }

  QTimer boxWatch_;
  std::vector<std::string> boxes_;
};

const std::vector<std::string> kSongs = {"sub/c.mid", "a.mid", "b.rcp", "readme.txt"};

TEST_F(PlaylistDesktop, DroppingArchivesAndAFolderAndWalkingTheList) {
  // A folder of MIDI files, dragged from the file manager.
  char pattern[] = "/tmp/orvella-desktop-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/曲集";
  fs::create_directories(folder + "/二枚目");
  media::SmfTrack t;
  t.Event(0, {0xC0, 0}).Event(0, {0x90, 60, 90}).Event(960 * 3, {0x80, 60, 0});
  const auto piece = media::WriteSmf(0, 480, {t.End()});
  for (const char* name : {"/一曲目.mid", "/二枚目/二曲目.mid"}) {
    std::ofstream(folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(piece.data()), piece.size());
  }
  ASSERT_TRUE(DragAndDrop({folder}));
  EXPECT_EQ(ShownCaption(Fmain->Handle()), "曲集");
  EXPECT_EQ(ShownItems(), (std::vector<std::string>{folder + "/二枚目/二曲目.mid", folder + "/一曲目.mid"}));
  EXPECT_EQ(ShownSelection(), -1);
  ClickButton(Fmain->BNext);  // "次" with nothing selected: the first entry
  EXPECT_EQ(ShownSelection(), 0);
  EXPECT_TRUE(Sounding());
  ClickButton(Fmain->BNext);
  EXPECT_EQ(ShownSelection(), 1);
  EXPECT_EQ(Fmain->mp->FileName(), folder + "/一曲目.mid");

  // The LZH: listed, entry 0 selected and sounding.
  ASSERT_TRUE(DragAndDrop({Fixture("playlist/songs.lzh")}));
  EXPECT_EQ(ShownCaption(Fmain->Handle()), "songs.lzh");
  EXPECT_EQ(ShownItems(), kSongs);
  EXPECT_EQ(ShownSelection(), 0);
  EXPECT_TRUE(Sounding());
  Screenshot(Fmain->Handle(), "playlist-lzh.png");

  // The readme, clicked in the list: the viewer reads the Shift-JIS text.
  ClickEntry(3);
  Pump(300);
  EXPECT_TRUE(Widget(FMemo->Handle())->isVisible());
  EXPECT_EQ(ShownCaption(FMemo->Handle()), AppDir + "TEST/readme.txt");
  auto* memo = Widget(FMemo->Memo1->Handle());
  ASSERT_NE(memo, nullptr);
  EXPECT_NE(FMemo->Memo1->Text().find("ようこそ。このアーカイブには MIDI ファイルが入っています。"),
            std::string::npos);
  Screenshot(FMemo->Handle(), "playlist-viewer.png");
  FMemo->Hide();

  // "前" and "次" walk the list.
  ClickButton(Fmain->BPrev);
  EXPECT_EQ(ShownSelection(), 2);  // .RCP: a Recomposer song, played
  EXPECT_EQ(Fmain->mp->FileName(), AppDir + "TEST/b.rcp");
  EXPECT_TRUE(Sounding());
  ClickButton(Fmain->BPrev);
  EXPECT_EQ(ShownSelection(), 1);
  EXPECT_EQ(Fmain->mp->FileName(), AppDir + "TEST/a.mid");
  EXPECT_TRUE(Sounding());
  ClickButton(Fmain->BPrev);
  ClickButton(Fmain->BPrev);
  EXPECT_EQ(ShownSelection(), 0);
  // A selection made with the keys opens its entry too.
  List()->setFocus();
  QTest::keyClick(List(), Qt::Key_Down);
  Pump(200);
  EXPECT_EQ(ShownSelection(), 1);
  EXPECT_EQ(Fmain->mp->FileName(), AppDir + "TEST/a.mid");
  QTest::keyClick(List(), Qt::Key_Up);
  Pump(200);
  EXPECT_EQ(Fmain->mp->FileName(), AppDir + "TEST/sub/c.mid");

  // ZIP, tar.gz and RAR: the same list and sound each time.
  for (const char* name : {"songs.zip", "songs.tgz", "songs.rar"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(DragAndDrop({Fixture(std::string("playlist/") + name)}));
    EXPECT_EQ(ShownCaption(Fmain->Handle()), name);
    EXPECT_EQ(ShownItems(), kSongs);
    EXPECT_EQ(ShownSelection(), 0);
    EXPECT_TRUE(Sounding());
  }
  Screenshot(Fmain->Handle(), "playlist-rar.png");

  // Member names stored in Shift-JIS show as Japanese in the list.
  ASSERT_TRUE(DragAndDrop({Fixture("lzh/songs.lzh")}));
  EXPECT_EQ(ShownItems().size(), 6u);
  EXPECT_EQ(ShownItems()[4], "読んでね.txt");
  EXPECT_TRUE(Sounding());
  Screenshot(Fmain->Handle(), "playlist-sjis-names.png");

  // The nested LZH: opened from the list, its members join it.
  ASSERT_TRUE(DragAndDrop({Fixture("playlist/nested.lzh")}));
  ClickEntry(1);
  EXPECT_EQ(ShownItems(), (std::vector<std::string>{"in/d.mid", "a.mid", "in/note.txt"}));
  EXPECT_EQ(ShownSelection(), -1);
  EXPECT_TRUE(Sounding());

  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  fs::remove_all(pattern);
}

// A dropped folder's list at the window's default width: every entry holds
// the same long start ("/tmp/.../音楽/日本の歌/"), so each is drawn with its
// start cut off and its last folders and name kept, and resting the pointer
// on one shows its whole path. The screenshot shows the window and the tip.
TEST_F(PlaylistDesktop, AFolderListAtTheDefaultWidthShowsTheEndsOfItsPaths) {
  char pattern[] = "/tmp/orvella-desktop-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/home/user/音楽/日本の歌";
  media::SmfTrack t;
  t.Event(0, {0xC0, 0}).Event(0, {0x90, 60, 90}).Event(960, {0x80, 60, 0});
  const auto piece = media::WriteSmf(0, 480, {t.End()});
  for (const char* name : {"/第一集/春の歌.mid", "/第一集/夏の歌.mid", "/第二集/秋の歌.mid",
                           "/第二集/冬の歌.kar", "/さくら.mid"}) {
    fs::create_directories(fs::path(folder + name).parent_path());
    std::ofstream(folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(piece.data()), piece.size());
  }
  const QSize before = Widget(Fmain->Handle())->window()->size();
  ASSERT_TRUE(DragAndDrop({folder}));
  EXPECT_EQ(Widget(Fmain->Handle())->window()->size(), before);  // the default width, as it came up
  auto* list = List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 5);
  std::vector<std::string> shown;
  for (int i = 0; i < list->count(); ++i) {
    const std::string whole = list->Text(i).toStdString();
    const QString drawn = list->ShownText(i);
    SCOPED_TRACE(whole);
    EXPECT_EQ(whole.rfind(folder + "/", 0), 0u);  // the entry keeps its whole path
    EXPECT_TRUE(drawn.startsWith(QString::fromUtf8("…/"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(QString::fromStdString(fs::path(whole).filename().string())));
    EXPECT_LE(list->fontMetrics().horizontalAdvance(drawn), list->viewport()->width());
    EXPECT_EQ(list->Tip(i).toStdString(), whole);
    shown.push_back(drawn.toStdString());
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end()) << "two entries are drawn alike";

  // The pointer resting on entry 1: the view's own tooltip shows its path.
  const QPoint at = list->RowRect(1).center();
  QHelpEvent rest(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &rest);
  Pump(300);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), list->Text(1));
  // The window and the tip beside it, which may reach past the window.
  if (const char* shots = std::getenv("ORVELLA_SCREENSHOTS")) {
    fs::create_directories(shots);
    const QRect frame = Widget(Fmain->Handle())->window()->frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, frame.x(), frame.y(), frame.width() + 420, frame.height() + 40);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(shots) + "/playlist-folder-default-width.png")));
  }
  QToolTip::hideText();
  fs::remove_all(pattern);
}

// Names that are not UTF-8 (CP932 bytes, as old unpackers leave them): the
// dropped LZH is unpacked and a dropped MIDI file plays; the caption and the
// list show the names decoded as CP932.
TEST_F(PlaylistDesktop, DroppedCp932NamesOpenAndShowDecoded) {
  char pattern[] = "/tmp/orvella-desktop-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string lzh = std::string(pattern) + "/\x95\x5C.lzh";  // 表.lzh
  fs::copy_file(Fixture("playlist/songs.lzh"), lzh);
  ASSERT_TRUE(DragAndDrop({lzh}));
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : boxes_[0]);
  EXPECT_EQ(ShownItems(), kSongs);
  EXPECT_EQ(ShownCaption(Fmain->Handle()), "表.lzh");

  const std::string mid = std::string(pattern) + "/\x8B\xC8.mid";  // 曲.mid
  fs::copy_file(WorkDir + "/a.mid", mid);
  ASSERT_TRUE(DragAndDrop({mid}));
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : boxes_[0]);
  EXPECT_EQ(Fmain->mp->FileName(), mid);
  EXPECT_TRUE(Sounding());
  EXPECT_EQ(ShownCaption(Fmain->Handle()), "曲.mid");

  fs::create_directories(std::string(pattern) + "/tree");
  fs::copy_file(WorkDir + "/a.mid", std::string(pattern) + "/tree/\x95\x5C.mid");
  ASSERT_TRUE(DragAndDrop({std::string(pattern) + "/tree"}));
  EXPECT_EQ(ShownItems(), std::vector<std::string>{std::string(pattern) + "/tree/表.mid"});
  fs::remove_all(pattern);
}

TEST_F(PlaylistDesktop, AnEmptyListWarnsAndAnUnplayableDropShowsTheError) {
  ClickButton(Fmain->BNext);
  Pump(300);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "このボタンはアーカイブファイルを解凍したものに対してのみ有効です");
  // A mixed-case extension is no archive: the player refuses the file.
  char pattern[] = "/tmp/orvella-desktop-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string odd = std::string(pattern) + "/songs.Lzh";
  fs::copy_file(Fixture("playlist/songs.lzh"), odd);
  ASSERT_TRUE(DragAndDrop({odd}));
  Pump(300);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], "ﾌｧｲﾙ " + odd + " はこのﾃﾞﾊﾞｲｽでは再生できません.");
  EXPECT_EQ(ShownCaption(Fmain->Handle()), "songs.Lzh");
  fs::remove_all(pattern);
}

// Readmes of an LZH in EUC-JP and in JIS show decoded in the viewer; the
// memo's context menu holds the encodings, 自動 chosen, and Shift_JIS chosen
// from it with the keyboard reads the EUC-JP text as CP932 until 自動 again.
// Screenshots: viewer-eucjp.png, viewer-jis.png, viewer-encoding-menu.png.
TEST_F(PlaylistDesktop, ReadmesInEucJpAndJisAndTheEncodingMenu) {
  char folder[] = "/tmp/orvella-codes-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  FMemo->SetCodeFile(std::string(folder) + "/codes.ini");
  std::ifstream in(Fixture("text/readme.utf8"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const QString readme = QString::fromStdString(text.str()).trimmed();
  ASSERT_TRUE(DragAndDrop({Fixture("text/readmes.lzh")}));
  ASSERT_EQ(ShownItems(), (std::vector<std::string>{"SONG.MID", "EUCJP.TXT", "JIS.TXT"}));
  auto* memo = qobject_cast<QPlainTextEdit*>(Widget(FMemo->Memo1->Handle()));
  ASSERT_NE(memo, nullptr);
  const struct {
    int entry;
    const char* shot;
  } readmes[] = {{1, "viewer-eucjp.png"}, {2, "viewer-jis.png"}};
  for (const auto& r : readmes) {
    ClickEntry(r.entry);
    EXPECT_TRUE(Widget(FMemo->Handle())->window()->isVisible());
    EXPECT_EQ(memo->toPlainText().trimmed(), readme) << r.shot;
    Screenshot(FMemo->Handle(), r.shot);
  }

  // The right button's menu on the EUC-JP readme, its submenu opened with
  // the keyboard as a user may.
  ClickEntry(1);
  auto openMenu = [&] {
    QWidget* viewport = memo->viewport();
    const QPoint at(120, 80);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    Pump(300);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return static_cast<QMenu*>(nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Right);
    Pump(300);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  };
  QMenu* codes = openMenu();
  ASSERT_NE(codes, nullptr) << "no submenu open";
  QStringList captions;
  QString checked;
  for (QAction* a : codes->actions()) {
    captions << a->text();
    EXPECT_TRUE(a->isCheckable() && a->actionGroup() != nullptr && a->actionGroup()->isExclusive());
    if (a->isChecked()) checked = a->text();
  }
  EXPECT_EQ(captions, (QStringList{"自動", "Shift_JIS", "EUC-JP", "JIS", "UTF-8", "UTF-16"}));
  EXPECT_EQ(checked, QString("自動"));
  if (const char* shots = std::getenv("ORVELLA_SCREENSHOTS")) {
    const QRect area =
        Widget(FMemo->Handle())->window()->frameGeometry().united(codes->geometry()).adjusted(-4, -4, 4, 4);
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(shots) + "/viewer-encoding-menu.png")));
  }
  QTest::keyClick(codes, Qt::Key_Down);  // Shift_JIS
  QTest::keyClick(codes, Qt::Key_Return);
  Pump(300);
  EXPECT_EQ(FMemo->Chosen(), win::TextEncoding::kShiftJis);
  EXPECT_NE(memo->toPlainText().trimmed(), readme);
  codes = openMenu();
  ASSERT_NE(codes, nullptr);
  for (QAction* a : codes->actions())
    if (a->isChecked()) EXPECT_EQ(a->text(), QString("Shift_JIS"));
  QTest::keyClick(codes, Qt::Key_Return);  // 自動, the first
  Pump(300);
  EXPECT_EQ(FMemo->Chosen(), win::TextEncoding::kAuto);
  EXPECT_EQ(memo->toPlainText().trimmed(), readme);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::UseProgramFolderOfOwn();
  testing_support::InstallPlatformReset();
  qtserver::QtWindowServer desktop(argc, argv);
  server = &desktop;
  const int code = RUN_ALL_TESTS();
  server = nullptr;
  return code;
}
