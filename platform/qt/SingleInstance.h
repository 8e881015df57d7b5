// One program per user and display, and the files a start is given.
//
// The first program of a user on a display holds a lock file and listens on
// a local socket, both in the user's runtime folder ($XDG_RUNTIME_DIR, or a
// folder of mode 0700 of the user's own in /tmp when it is not set, or
// below the user's cache folder when that one is somebody else's):
// orvella-<display>.socket and orvella-<display>.lock. The lock file records
// where the program listens (another name when something else lies at the
// socket's place). A later start on the same display finds the lock held,
// connects and sends its files, and ends; without files the running program
// brings its main window to the front. A start that finds the program
// ending waits until it has gone and becomes the program itself; one that
// finds it listening nowhere says so and runs on its own.
//
// The files of the command line, and each list of handed-over files, are
// delivered as one drop on the main window (win::ReportDrop) once that window
// has been shown. Only the program's own user can reach the socket.
//
// Qt-free, so that the program's entry includes it without Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace qtserver {

enum class InstanceStart {
  kRun,         // this process is the program: run it
  kHandedOver,  // the running program took the files: end with status 0
  kFailed,      // a program runs but did not take them: end with status 1
};

// Call once the desktop server exists (MakeDesktopServer). `files` are
// absolute paths. `mainWindow` gives the main window's handle (0 while there
// is none); it is asked on the user-interface thread only.
InstanceStart StartInstance(const std::vector<std::string>& files, std::function<win::HWND()> mainWindow);

// The socket path for the current user and display (empty when there is no
// runtime folder that belongs to the user).
std::string InstanceSocketPath();

// The program is ending: a later start is told so, waits until this
// program has gone and becomes the program itself.
void RefuseHandOvers();

// Stops listening and releases the lock (also done at exit).
void EndInstance();

}  // namespace qtserver
