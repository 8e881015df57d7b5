// The now-playing window on the desktop (under Xvfb with openbox, see
// desktop.sh): a piece with a Shift-JIS title and lyrics plays on SDL's
// dummy output, the window is opened from the main window's menu item and
// follows it on Qt's clock, and keys on its real widgets do the window's
// commands; the screenshot of both windows lands in
// $ORVELLA_SCREENSHOTS as now-playing.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "app/Uplaying.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/qt/Widgets.h"
#include "platform/vcl/Application.h"
#include "platform/win/AppFolders.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestReset.h"

namespace {

namespace fs = std::filesystem;

qtserver::QtWindowServer* server = nullptr;

// A standard MIDI file of one track at 120 beats a minute, 480 ticks a beat,
// written byte by byte: its name (FF 03), lyric events (FF 05) and notes.
class SongWriter {
 public:
  void Meta(std::uint32_t delta, std::uint8_t type, const std::string& bytes) {
    Delta(delta);
    track_.insert(track_.end(), {0xFF, type, static_cast<std::uint8_t>(bytes.size())});
    track_.insert(track_.end(), bytes.begin(), bytes.end());
  }
  void Note(std::uint32_t delta, std::uint8_t key, std::uint32_t length) {
    Delta(delta);
    track_.insert(track_.end(), {0x90, key, 90});
    Delta(length);
    track_.insert(track_.end(), {0x80, key, 0});
  }
  std::string Bytes() {
    Meta(0, 0x2F, "");
    std::string out("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14);
    out += "MTrk";
    const std::uint32_t n = static_cast<std::uint32_t>(track_.size());
    out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
    out.append(track_.begin(), track_.end());
    return out;
  }

 private:
  void Delta(std::uint32_t value) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = value & 0x7F;
    while (value >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
    while (n > 0) track_.push_back(buf[--n]);
  }
  std::vector<std::uint8_t> track_;
};

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    vcl::Application->ProcessMessages();
  }
}

QWidget* Widget(vcl::TWinControl* control) { return server->WidgetOf(control->Handle()); }
QString LabelText(vcl::TLabel* label) { return qobject_cast<QLabel*>(Widget(label))->text(); }

TEST(UplayingDesktop, APieceWithATitleAndLyricsPlaysInTheNowPlayingWindow) {
  fs::remove(win::SettingsFile());
  const fs::path folder = fs::temp_directory_path() / ("orvella-now-playing-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // "春の海" as its name; lines "はるの", "うみ" and, a paragraph on, "ひねもす".
  SongWriter song;
  song.Meta(0, 0x03, "\x8F\x74\x82\xCC\x8A\x43");
  song.Meta(0, 0x05, "\x82\xCD\x82\xE9");  // はる
  song.Note(0, 60, 240);
  song.Meta(0, 0x05, "\x82\xCC");  // の
  song.Note(0, 62, 720);
  song.Meta(0, 0x05, "\r\x82\xA4\x82\xDD");  // (a line) うみ, at 1 s
  song.Note(0, 64, 3840);
  song.Meta(0, 0x05, "<\x82\xD0\x82\xCB\x82\xE0\x82\xB7");  // (a paragraph) ひねもす, at 5 s
  song.Note(0, 65, 7680);
  const std::string path = (folder / "haru.mid").string();
  std::ofstream(path, std::ios::binary) << song.Bytes();

  vcl::Application->Initialize();
  vcl::Application->SetTitle("orvella");
  vcl::Application->CreateForm(Fmain);
  vcl::Application->CreateForm(FMemo);
  vcl::Application->CreateForm(FPlaying);
  Fmain->Show();
  Pump(500);
  Fmain->LBfiles->Items()->Add(path);
  Fmain->LBfiles->SetItemIndex(0);
  Fmain->BNextClick(Fmain->BNext);  // "次" on the last entry plays it again
  ASSERT_TRUE(Fmain->mp->Playing());
  Fmain->NPlaying->Click();  // "再生情報" in the popup menu
  // Into the second line, which the window follows on its own timer.
  QElapsedTimer clock;
  clock.start();
  while (Fmain->mp->State().positionMs < 2000 && clock.elapsed() < 10000) Pump(50);
  Pump(3 * TFPlaying::kRefreshMs);
  QWidget* window = Widget(FPlaying);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString("再生情報"));
  EXPECT_EQ(LabelText(FPlaying->LName), QString("haru.mid"));
  EXPECT_EQ(LabelText(FPlaying->LTitle), QString("春の海"));
  EXPECT_TRUE(LabelText(FPlaying->LTime).endsWith(" / 0:13")) << LabelText(FPlaying->LTime).toStdString();
  auto* slider = qobject_cast<QSlider*>(Widget(FPlaying->TBSeek));
  EXPECT_EQ(slider->maximum(), 13000);
  EXPECT_GE(slider->value(), 2000);
  // The lyrics, the second line (sung from 1 s to 5 s) highlighted.
  auto* lyrics = dynamic_cast<qtserver::ListBoxWidget*>(Widget(FPlaying->LBLyrics));
  QStringList lines;
  for (int i = 0; i < lyrics->count(); ++i) lines << lyrics->Text(i);
  EXPECT_EQ(lines, (QStringList{"はるの", "うみ", "", "ひねもす"}));
  EXPECT_EQ(lyrics->currentRow(), 1);
  ASSERT_GE(lyrics->SelectedRow(), 0);
  EXPECT_EQ(lyrics->Text(lyrics->SelectedRow()), QString("うみ"));
  // Beside the main window, not over it.
  const QRect mine = window->frameGeometry();
  const QRect main = Widget(Fmain)->frameGeometry();
  EXPECT_FALSE(mine.intersects(main));

  if (const char* shots = std::getenv("ORVELLA_SCREENSHOTS")) {
    fs::create_directories(shots);
    const QRect both = mine.united(main).adjusted(-8, -8, 8, 8);
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(shots) + "/now-playing.png")));
  }
  // Keys on the real widgets: Space with the focus on "次" stops the piece
  // and does not press the button; Right on the focused seek slider goes
  // 5 s forward, once.
  QWidget* next = Widget(FPlaying->BNext);
  window->activateWindow();
  next->setFocus();
  Pump(100);
  QTest::keyClick(next, Qt::Key_Space);
  Pump(100);
  EXPECT_FALSE(Fmain->mp->Playing());
  EXPECT_EQ(Fmain->mp->FileName(), path);
  const long long stoppedAt = Fmain->mp->State().positionMs;
  slider->setFocus();
  Pump(100);
  QTest::keyClick(slider, Qt::Key_Right);
  Pump(100);
  EXPECT_NEAR(Fmain->mp->State().positionMs, stoppedAt + 5000, 2);  // to the sample
  vcl::Application->DestroyForms();
  Fmain = nullptr;
  FMemo = nullptr;
  FPlaying = nullptr;
  fs::remove_all(folder);
  fs::remove(win::SettingsFile());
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
