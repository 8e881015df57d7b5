// Qt keys as the window model's virtual keys (VK_* numbers of the target
// platform): letters and digits are their upper-case ASCII codes, Esc is 27.
#pragma once

#include <Qt>

#include "platform/win/WinTypes.h"

namespace qtserver {

// The virtual key of a Qt key, 0 for a key that has none. `keypad` is set for
// keys of the numeric keypad.
win::WORD VirtualKey(int qtKey, bool keypad);

// MOD_SHIFT_KEY, MOD_CONTROL_KEY and MOD_ALT_KEY of Qt modifiers.
win::UINT KeyModifiers(Qt::KeyboardModifiers modifiers);

}  // namespace qtserver
