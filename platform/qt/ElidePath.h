// How a list entry that is wider than its row is drawn: a path loses its
// start, so that what tells one entry from another (the last folders and the
// file name) stays in view.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace qtserver {

// `text` when it fits `width` pixels in `metrics`. Otherwise "…" followed by
// the longest tail of `text` that starts at a "/" and fits ("…/日本/曲.mid"),
// and when not even "…/" and the last part fit, "…" and as many of the last
// characters as fit. Never wider than `width` (an empty text when not even
// "…" fits).
QString ElidePathStart(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace qtserver
