// Fonts of the window model's windows on the desktop.
//
// Forms ask for the face they were designed with ("ＭＳ Ｐゴシック" and
// friends), which a Linux desktop does not have. The server registers Qt font
// substitutions so that such a request lands on an installed Japanese face
// (IPA, VL, Noto CJK, Takao), while the widget keeps the designed name.
#pragma once

#include <QFont>
#include <QString>

#include "platform/win/Window.h"

namespace qtserver {

// Registers the substitutions once per process. Idempotent.
void InstallJapaneseFallbacks();

// The Qt font of a window's font: the face name (UTF-8; empty: the desktop's
// face), the character height in pixels (0 or less: the desktop's size),
// weight, slant, and a fixed-pitch face when the font asks for one.
QFont MakeFont(const win::FontSpec& wanted);

}  // namespace qtserver
