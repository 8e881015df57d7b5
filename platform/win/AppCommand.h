// WM_APPCOMMAND: a command for the application that comes from outside its
// windows (a media key, the desktop's media controls), sent to the main
// window. wParam carries the command's argument, lParam's high word the
// command: the target platform's APPCOMMAND_* numbers for what it has, this
// platform's own numbers (from 0x0800) for the rest. The device bits of the
// target platform (FAPPCOMMAND_MASK) are never set here.
#pragma once

#include "platform/win/Messages.h"

namespace win {

constexpr UINT WM_APPCOMMAND = 0x0319;

constexpr WORD APPCOMMAND_MEDIA_NEXTTRACK = 11;
constexpr WORD APPCOMMAND_MEDIA_PREVIOUSTRACK = 12;
constexpr WORD APPCOMMAND_MEDIA_STOP = 13;
constexpr WORD APPCOMMAND_MEDIA_PLAY_PAUSE = 14;
constexpr WORD APPCOMMAND_MEDIA_PLAY = 46;
constexpr WORD APPCOMMAND_MEDIA_PAUSE = 47;
// This platform's own: wParam is the media::PlayMode to take.
constexpr WORD APPCOMMAND_PLAY_MODE = 0x0801;
// The main window to the front (restored when minimized).
constexpr WORD APPCOMMAND_RAISE = 0x0802;
// The program ends as its "終了" ends it.
constexpr WORD APPCOMMAND_QUIT = 0x0803;
// The open piece moved to wParam milliseconds from its start.
constexpr WORD APPCOMMAND_SEEK = 0x0804;
// The volume set to wParam percent (0 to 100).
constexpr WORD APPCOMMAND_VOLUME = 0x0805;

constexpr WORD FAPPCOMMAND_MASK = 0xF000;
constexpr WORD GET_APPCOMMAND_LPARAM(LPARAM lParam) {
  return static_cast<WORD>(HIWORD(static_cast<std::uintptr_t>(lParam)) & ~FAPPCOMMAND_MASK);
}
constexpr LPARAM MAKE_APPCOMMAND_LPARAM(WORD command) { return MAKELPARAM(0, command); }

}  // namespace win
