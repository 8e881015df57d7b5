// The platform's process-wide state in one object: the window table with the
// bound procedures, the message queue, the open drops and the modifier keys of
// the key being handled. The layers above register the state they keep for
// the whole process (the class library's Application and Screen, each
// archiver driver's library handle and entries) with AddReset, so that one
// call, ResetForTests, puts the whole process back where a fresh one starts.
//
// There is one context, made on first use and never destroyed: components
// freed by static destructors at exit can still destroy their windows, and
// another thread may still post a message then.
#pragma once

#include <functional>
#include <vector>

#include "platform/win/ContextState.h"

namespace win {

class Context {
 public:
  static Context& Current();

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Registers the reset of state kept above this layer. Resets run in the
  // reverse order of registration (what was set up last is undone first).
  void AddReset(std::function<void()> reset);

  // For tests, before each test: runs every registered reset (the forms are
  // freed, Application and Screen made anew, every driver's library freed),
  // then empties the queue and the quit request, releases open drops, and
  // clears the focus, the foreground window and the modifiers. Handles are
  // never reused, also across a reset; windows whose owners are still alive
  // stay, and the window server stays the caller's.
  void ResetForTests();

  detail::WindowTable& Windows() { return windows_; }
  detail::MessageQueue& Queue() { return queue_; }
  detail::DropTable& Drops() { return drops_; }
  UINT& Modifiers() { return modifiers_; }

 private:
  Context() = default;

  detail::WindowTable windows_;
  detail::MessageQueue queue_;
  detail::DropTable drops_;
  UINT modifiers_ = 0;
  std::vector<std::function<void()>> resets_;
};

}  // namespace win
