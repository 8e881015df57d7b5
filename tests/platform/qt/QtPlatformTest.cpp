/*
 * Checks which Qt platform plugin is chosen for a session, what is reported when no display can be
 * reached, and which installed faces the designed Japanese fonts end up on. The first two are
 * tables of environment values passed as arguments, so no case has to change the process's own
 * environment. The font test depends on the machine: one face of each list must be installed.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <string>

#include "platform/qt/Fonts.h"
#include "platform/qt/QtPlatform.h"

namespace {

// One session and what must come of it. A nullptr is a variable that is not set. `forced` is empty
// when the plugin is left as it stands, and `warns` is true where the program runs on Wayland with
// no X display to fall back on.
struct PlatformCase {
  const char* name;
  const char* wayland;
  const char* display;
  const char* qpa;
  const char* forced;
  bool warns;
};

TEST(QtPlatform, WaylandSessionsRunOnXWaylandWhenThereIsOne) {
  const PlatformCase cases[] = {
      {"x11 session", nullptr, ":0", nullptr, "", false},
      {"wayland with xwayland", "wayland-0", ":0", nullptr, "xcb", false},
      {"wayland asked for explicitly", "wayland-0", ":1", "wayland", "xcb", false},
      {"wayland fallback list", "wayland-0", ":1", "wayland;xcb", "xcb", false},
      {"wayland without xwayland", "wayland-0", nullptr, nullptr, "wayland", true},
      {"wayland asked for, without xwayland", "wayland-0", nullptr, "wayland-egl", "", true},
      {"empty display is no display", "wayland-0", "", nullptr, "wayland", true},
      {"empty wayland display is none", "", ":0", nullptr, "", false},
      {"offscreen kept", "wayland-0", ":0", "offscreen", "", false},
      {"offscreen kept without xwayland", "wayland-0", nullptr, "offscreen", "", false},
  };
  // A request for Wayland does not win over an X display: "wayland" with ":1" still gives "xcb",
  // while "offscreen" is kept.
  for (const PlatformCase& c : cases) {
    qtserver::PlatformChoice got = qtserver::ChoosePlatform(c.wayland, c.display, c.qpa);
    EXPECT_EQ(got.forcePlatform, c.forced) << c.name;
    EXPECT_EQ(got.warnNoPlacement, c.warns) << c.name;
  }
}

// Displays that do not answer: no X server listens on :987 here, and no
// Wayland compositor on a socket of that name.
TEST(QtPlatform, DisplayProblemNamesTheDisplaysThatDoNotAnswer) {
  struct Row {
    const char* platforms;
    const char* display;
    const char* wayland;
    std::string problem;
  };
  const std::string none = "no display to show the window on (";
  const Row rows[] = {
      {"", nullptr, nullptr, none + "DISPLAY is not set)"},
      {"", "", "", none + "DISPLAY is not set)"},
      {"xcb", ":987", nullptr, none + "cannot connect to the X display :987)"},
      {"wayland", nullptr, "orvella-none-987",
       none + "cannot connect to the Wayland display orvella-none-987)"},
      {"wayland-egl;xcb", ":987", "orvella-none-987",
       none +
           "cannot connect to the Wayland display orvella-none-987, cannot connect to the X display :987)"},
      // Plugins that need no display server are Qt's to judge.
      {"offscreen", nullptr, nullptr, ""},
      {"xcb;offscreen", ":987", nullptr, ""},
      {"minimal:enable_fonts", nullptr, nullptr, ""},
  };
  // One plugin that needs no display server clears the whole list, as in "xcb;offscreen";
  // otherwise the problems are joined in the order of the plugins.
  for (const Row& row : rows)
    EXPECT_EQ(qtserver::DisplayProblemFor(row.platforms, row.display, row.wayland), row.problem)
        << row.platforms;
}

TEST(QtFonts, DesignedJapaneseFacesLandOnInstalledJapaneseFaces) {
  const QStringList proportional = {"IPAPGothic", "VL PGothic", "Noto Sans CJK JP", "TakaoPGothic"};
  const QStringList fixed = {"IPAGothic", "VL Gothic", "Noto Sans Mono CJK JP", "TakaoGothic"};
  struct Row {
    win::FontSpec font;
    const QStringList& faces;
  };
  for (const Row& row : {Row{{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET}, proportional},
                         Row{{"ＭＳ ゴシック", 13, win::SHIFTJIS_CHARSET, false, false, true}, fixed}}) {
    // family() only repeats the name asked for; QFontInfo below tells which installed face was
    // really matched.
    QFont font = qtserver::MakeFont(row.font);
    EXPECT_EQ(font.family(), QString::fromStdString(row.font.name)) << "the widget keeps the designed name";
    EXPECT_EQ(font.pixelSize(), row.font.height);
    const QString face = QFontInfo(font).family();
    EXPECT_TRUE(row.faces.contains(face)) << row.font.name << " -> " << face.toStdString();
    // The face really has the glyphs of the windows' texts.
    QFontMetrics metrics(font);
    for (QChar ch : QString::fromUtf8("次前停止再開設定常に一番上表示終了閉じる")) {
      EXPECT_TRUE(metrics.inFont(ch)) << QString(ch).toStdString();
    }
  }
}

}  // namespace
