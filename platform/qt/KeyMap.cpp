/*
 * Translates Qt's key codes and modifier flags into the window model's numbers, by ranges where
 * the codes run in sequence and by a table elsewhere. Both functions are stateless; the server's
 * key events pass through them before they are reported.
 */
#include "platform/qt/KeyMap.h"

#include "platform/win/Window.h"

namespace qtserver {

win::WORD VirtualKey(int qtKey, bool keypad) {
  // Tested before the plain digits, whose range would match as well: 5 on the keypad gives 0x65,
  // in the main row 0x35.
  if (keypad && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return static_cast<win::WORD>(0x60 + qtKey - Qt::Key_0);
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
    return static_cast<win::WORD>(qtKey);  // Qt uses the ASCII codes here, as VK_* do
  }
  // F1 gives 0x70 and F24 0x87.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<win::WORD>(0x70 + qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt's code for Shift+Tab; the Shift itself travels in the modifiers.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return win::VK_ESCAPE;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Menu: return 0x5D;
    // Off the keypad an asterisk has no number here, and the server does not report a key that
    // maps to 0.
    case Qt::Key_Asterisk: return keypad ? 0x6A : 0;
    case Qt::Key_Plus: return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus: return keypad ? 0x6D : 0xBD;
    case Qt::Key_Period: return keypad ? 0x6E : 0xBE;
    case Qt::Key_Slash: return keypad ? 0x6F : 0xBF;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    case Qt::Key_Comma: return 0xBC;
    default: return 0;
  }
}

// Other modifiers, such as Meta and the keypad flag, are dropped.
win::UINT KeyModifiers(Qt::KeyboardModifiers modifiers) {
  win::UINT result = 0;
  if (modifiers & Qt::ShiftModifier) result |= win::MOD_SHIFT_KEY;
  if (modifiers & Qt::ControlModifier) result |= win::MOD_CONTROL_KEY;
  if (modifiers & Qt::AltModifier) result |= win::MOD_ALT_KEY;
  return result;
}

}  // namespace qtserver
