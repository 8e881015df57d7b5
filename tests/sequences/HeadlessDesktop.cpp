// The sequence suite on the headless window server.
#include "platform/headless/HeadlessServer.h"
#include "tests/sequences/Desktop.h"

namespace sequences {

namespace {

// The actions forward to the server without calling Settle, where the Qt desktop settles after its
// own input, so a test that runs on both must not count on posted messages staying queued after an
// action.
class HeadlessDesktop final : public Desktop {
 public:
  void Click(win::HWND button) override { server_.Click(button); }
  void ClickEntry(win::HWND listBox, int index) override { server_.Select(listBox, index); }
  void PressKey(win::HWND hwnd, win::WORD virtualKey) override {
    // Focus moves first, so the key finds its window already focused.
    server_.Focus(hwnd);
    server_.PressKey(virtualKey, hwnd);
  }
  void Close(win::HWND form) override { server_.Close(form); }
  bool Drop(win::HWND hwnd, const std::vector<std::string>& paths, win::POINT at) override {
    return server_.Drop(hwnd, paths, at);
  }
  void Settle() override { server_.ProcessMessages(); }

 private:
  headless::HeadlessServer server_;
};

}  // namespace

std::unique_ptr<Desktop> MakeDesktop() { return std::make_unique<HeadlessDesktop>(); }

}  // namespace sequences
