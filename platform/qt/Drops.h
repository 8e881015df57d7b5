// Files dropped from the desktop: which widgets take them and what a drag
// carries. The server turns an accepted drop into the model's drop report.
#pragma once

#include <QMimeData>
#include <QWidget>
#include <string>
#include <vector>

namespace qtserver {

// The local paths of a drag's file URLs, in the order the desktop gave them.
// A folder's trailing "/" is cut, as the target platform names folders.
// Other URLs are left out.
std::vector<std::string> DroppedPaths(const QMimeData* mime);

// The drop flag on the widget and, for a scroll area, on its viewport (where
// a list's or memo's drops arrive).
void ApplyAcceptDrops(QWidget* widget, bool accept);

}  // namespace qtserver
