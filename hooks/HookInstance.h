// THookInstance: the window procedure value of one hook component, and the one
// place where it goes into and comes out of a window's chain of procedures.
//
// A chain is made by the procedures themselves: each remembers the value it
// replaced and hands every message it does not keep to that value. Taking a
// hook out is only safe when it is at the front of the chain (the window's
// current procedure); putting its predecessor back while another hook sits in
// front of it would cut that other hook out. So Remove looks at the window:
//
//   front of the chain      the predecessor goes back into the window's slot;
//   behind another hook     the value stays in the chain as a pass-through to
//                           its predecessor, detached from the component,
//                           and releases itself when the window receives
//                           WM_NCDESTROY; the component gets a fresh value;
//   window gone             nothing to undo.
//
// Either way no released value is ever left in a live window's chain, and the
// component is never called through a chain it has left.
#pragma once

#include <functional>
#include <memory>

#include "platform/win/Window.h"

class THookInstance {
 public:
  using Handler = std::function<void(win::TMessage&)>;

  // `handler` receives every message that reaches the value while it is
  // installed (Result preset to 0; the value returns Message.Result).
  explicit THookInstance(Handler handler);
  ~THookInstance();
  THookInstance(const THookInstance&) = delete;
  THookInstance& operator=(const THookInstance&) = delete;

  // The procedure value that Install puts into a window.
  win::WNDPROC Proc() const;
  // The window whose chain holds the value now; 0 when none.
  win::HWND Window() const { return window_; }
  // The procedure that the last Install replaced (kept after Remove, so a
  // message being handled while the hook comes out can still be passed on).
  win::WNDPROC PrevWndProc() const { return prev_; }

  // While the handler runs: the window the message came for, and passing the
  // message on to the procedure that the value had replaced when it came
  // (both stay right when the hook comes out during the message, as at
  // WM_DESTROY).
  win::HWND MessageWnd() const { return messageWnd_; }
  void CallPrev(win::TMessage& Message) const;

  // Puts the value in front of `hwnd`'s chain and remembers the procedure it
  // replaced. A value that is in a chain already is removed first. False (and
  // nothing installed) when `hwnd` is not a window.
  bool Install(win::HWND hwnd);
  // Takes the value out of the chain of Window(), as described above.
  void Remove();

 private:
  struct Binding;
  void MakeBinding();
  // Calls the handler with the message's window and predecessor recorded.
  void Dispatch(win::TMessage& Message);

  Handler handler_;
  std::shared_ptr<Binding> binding_;
  win::HWND window_ = 0;
  win::WNDPROC prev_ = 0;
  win::HWND messageWnd_ = 0;
  win::WNDPROC messagePrev_ = 0;
};
