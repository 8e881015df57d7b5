// How an entry wider than its row is cut: from its start, at a separator
// where one leaves enough, else by characters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QString>

#include "platform/qt/ElidePath.h"

namespace {

TEST(ElidePathStart, KeepsTheLongestTailThatFitsFromASeparator) {
  const QFontMetrics metrics(QApplication::font());
  const QString path = QString::fromUtf8("/home/user/music/日本/曲.mid");
  auto width = [&](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
  struct Case {
    const char* name;
    int width;
    const char* shown;  // nullptr: cut by characters, "…" and a tail of "曲.mid"
  };
  const Case cases[] = {
      {"fits whole", width("/home/user/music/日本/曲.mid"), "/home/user/music/日本/曲.mid"},
      {"one pixel short: the first folder goes", width("/home/user/music/日本/曲.mid") - 1,
       "…/user/music/日本/曲.mid"},
      {"room for the last folder", width("…/日本/曲.mid"), "…/日本/曲.mid"},
      {"between two separators takes the shorter tail", width("…/日本/曲.mid") - 1, "…/曲.mid"},
      {"room for the name only", width("…/曲.mid"), "…/曲.mid"},
      {"less than the name", width("…/曲.mid") - 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = qtserver::ElidePathStart(path, metrics, c.width);
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    if (c.shown != nullptr) {
      EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    } else {
      EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
      EXPECT_TRUE(QString::fromUtf8("曲.mid").endsWith(shown.mid(1))) << shown.toStdString();
    }
  }
}

TEST(ElidePathStart, ANameWithoutSeparatorsAndNoRoomAtAll) {
  const QFontMetrics metrics(QApplication::font());
  const QString name = QString::fromUtf8("とても長いファイルの名前.mid");
  const QString cut = qtserver::ElidePathStart(name, metrics, metrics.horizontalAdvance(name) / 2);
  EXPECT_TRUE(cut.startsWith(QChar(0x2026)));
  EXPECT_TRUE(cut.endsWith(QString::fromUtf8("前.mid"))) << cut.toStdString();
  EXPECT_TRUE(qtserver::ElidePathStart(name, metrics, 0).isEmpty());
  // A separator at the start alone is no place to cut: nothing is left after it.
  EXPECT_TRUE(qtserver::ElidePathStart("/" + name, metrics, 40).startsWith(QChar(0x2026)));
}

}  // namespace
