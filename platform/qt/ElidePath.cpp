#include "platform/qt/ElidePath.h"

namespace qtserver {

QString ElidePathStart(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString ellipsis(QChar(0x2026));
  // The tails starting at a separator, longest first: the first that fits
  // keeps the most of the path.
  for (qsizetype at = text.indexOf(QLatin1Char('/'), 1); at >= 0;
       at = text.indexOf(QLatin1Char('/'), at + 1)) {
    QString shown = ellipsis + text.mid(at);
    if (metrics.horizontalAdvance(shown) <= width) return shown;
  }
  // Not even the last part fits: Qt's own elision from the left, which
  // counts whole characters (a surrogate pair or a combining mark stays
  // whole).
  return metrics.elidedText(text, Qt::ElideLeft, width);
}

}  // namespace qtserver
