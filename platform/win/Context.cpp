#include "platform/win/Context.h"

namespace win {

Context& Context::Current() {
  static Context* context = new Context;
  return *context;
}

void Context::AddReset(std::function<void()> reset) { resets_.push_back(std::move(reset)); }

void Context::ResetForTests() {
  // Newest first. (A reverse iterator rather than std::views::reverse: the
  // clang of the fuzz build cannot compile GCC 12's ranges.)
  for (auto reset = resets_.rbegin(); reset != resets_.rend(); ++reset) (*reset)();
  {
    std::lock_guard lock(queue_.mutex);
    queue_.messages.clear();
    queue_.quit = false;
    queue_.quitCode = 0;
  }
  drops_.open.clear();
  windows_.focus = 0;
  windows_.foreground = 0;
  if (windows_.windows.count(windows_.application) == 0) windows_.application = 0;
  modifiers_ = 0;
}

}  // namespace win
