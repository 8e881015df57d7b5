// The desktop's media controls: MPRIS 2 on the session bus, under the name
// org.mpris.MediaPlayer2.orvella (org.mpris.MediaPlayer2.orvella.instance<pid>
// when another program of the user holds it), object /org/mpris/MediaPlayer2,
// with the root and Player interfaces. Media keys and the panels of the
// desktops reach the program through it.
//
// Calls become WM_APPCOMMAND commands (AppCommand.h) sent to the main window,
// one at a time from the event loop, as a button click is; a command that
// comes again while the same one waits is taken once. Properties are read
// from the source (NowPlaying.h) at each question, and PropertiesChanged and
// Seeked are sent when a look at the source (after each command and four
// times a second) finds them changed.
//
// Without a session bus (none named in DBUS_SESSION_BUS_ADDRESS, none at
// $XDG_RUNTIME_DIR/bus) nothing is started and nothing is said.
//
// Qt-free, so that the program's entry includes it without Qt.
#pragma once

#include <functional>

#include "platform/media/NowPlaying.h"
#include "platform/win/WinTypes.h"

namespace qtserver {

// Call once the desktop server exists; the bus is joined once a window is on
// screen. `source` must outlive EndMediaControls; `mainWindow` gives the
// main window's handle (0 while there is none).
void StartMediaControls(const media::NowPlayingSource* source, std::function<win::HWND()> mainWindow);

// Leaves the bus (also done when the application ends).
void EndMediaControls();

}  // namespace qtserver
