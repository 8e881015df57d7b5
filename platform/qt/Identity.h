// What the desktop knows the program by: its name and class (WM_CLASS
// "orvella", the menu entry's StartupWMClass), the menu entry it belongs to
// (org.example.orvella.desktop: the Wayland app id), its icon on every
// window, and Qt's own texts (context menus, the buttons of message boxes,
// the file dialog) in Japanese, as the program's own texts are.
#pragma once

namespace qtserver {

// The menu entry's name without ".desktop".
inline constexpr const char* kDesktopFileName = "org.example.orvella";

// Call once the QApplication exists. Returns false when Qt's Japanese
// translation is not installed (Debian's qt6-translations-l10n); Qt's texts
// then stay English.
bool InstallDesktopIdentity();

}  // namespace qtserver
