// How the program ends from outside: signals, the end of the desktop session
// and the loss of the display.
//
// SIGTERM, SIGINT and SIGHUP end the message loop as Esc does (WM_QUIT), so
// that the program leaves the way it always does: its windows are destroyed
// and the position saver stores the placement. The handler only writes the
// signal's number into a pipe; the user-interface thread reads it in its
// event loop, closes a modal box that may be open (its loop would hold the
// WM_QUIT back) and posts WM_QUIT. The session manager's request to quit
// (Qt's Quit event to the application) is taken the same way.
//
// From then on nobody is taken to be there to answer: a message box due
// afterwards (the windows' teardown finding the settings file unwritable,
// say) is not shown, as nothing would close it and the program would wait
// for a click that never comes at a logout. Its text goes to standard error
// instead, as "caption: text", and it counts as answered with its safe
// choice (OK, No or Cancel). Error boxes among them are counted, so that
// the program can end with a failure.
//
// When the connection to the X display breaks, Qt ends the process at once
// (exit with status 1) from inside its event loop, after saying so through
// its message handler. The function set with ArmDisplayLoss runs there, on
// the user-interface thread while the program is still whole, so that the
// placement is kept all the same.
//
// Qt-free, so that the program's entry includes it without Qt.
#pragma once

#include <functional>
#include <string>

namespace qtserver {

// Call once the desktop server exists. Installing twice does nothing more.
void EndOnSignalsAndSessionEnd();

// `save` runs once if the display connection is found broken while armed
// (between this call and DisarmDisplayLoss), on the thread that made the
// call.
void ArmDisplayLoss(std::function<void()> save);
void DisarmDisplayLoss();

// After a signal or the session's end: writes the box to standard error,
// sets `answer` to its safe choice and returns true. Otherwise false (the
// box is to be shown). Call it on the user-interface thread.
bool WriteBoxInsteadOfShowing(const std::string& caption, const std::string& text, unsigned type,
                              int& answer);
// Error boxes written to standard error so in this run.
int UnshownErrors();

}  // namespace qtserver
