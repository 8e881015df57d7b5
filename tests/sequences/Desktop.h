// What the user does, on either window server: the headless one acts through
// its own calls; the desktop (Qt) one through real widget events on Qt's
// offscreen platform. A suite written against this runs on both, with the
// same expected sequences.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace sequences {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Clicks a button with the left mouse button.
  virtual void Click(win::HWND button) = 0;
  // Clicks entry `index` of a list box.
  virtual void ClickEntry(win::HWND listBox, int index) = 0;
  // Presses and releases a key on a window, which has the focus then.
  virtual void PressKey(win::HWND hwnd, win::WORD virtualKey) = 0;
  // Closes a form by its frame's close box.
  virtual void Close(win::HWND form) = 0;
  // Drops files at a client point of a window, as a file manager does;
  // whether the window took them.
  virtual bool Drop(win::HWND hwnd, const std::vector<std::string>& paths, win::POINT at) = 0;
  // Delivers what is pending: the server's own events, then the posted
  // messages, as the program's message loop would.
  virtual void Settle() = 0;
};

// The desktop of this test executable, which becomes the model's window
// server until it is destroyed.
std::unique_ptr<Desktop> MakeDesktop();

}  // namespace sequences
