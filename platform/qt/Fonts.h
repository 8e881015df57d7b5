// Fonts of the window model's windows on the desktop.
//
// Forms ask for the face they were designed with ("ＭＳ Ｐゴシック" and
// friends), which a Linux desktop does not have. The server registers Qt font
// substitutions so that such a request lands on an installed Japanese face
// (IPA, VL, Noto CJK, Takao), while the widget keeps the designed name.
#pragma once

#include <QFont>
#include <QString>
#include <string>

namespace qtserver {

// Registers the substitutions once per process. Idempotent.
void InstallJapaneseFallbacks();

// The Qt font for a face name in UTF-8 and a character height in pixels
// (0 or less: the desktop's default size).
QFont MakeFont(const std::string& faceName, int pixelHeight, bool bold, bool italic);

}  // namespace qtserver
