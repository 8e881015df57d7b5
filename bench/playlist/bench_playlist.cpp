// Starts the program's main window on the headless server, drops one archive
// on it, and times the way to the first rendered audio frame of the piece it
// plays. Prints one line of figures in milliseconds:
//   entry0 <path> total <t> unpack <t> list <t> open <t> frame <t>
// The parts come from what the window shows on the way: the list cleared
// (the drop began), its first entry (unpacking done), entry 0 selected
// (listing done), the drop handler's return (the piece opened and started),
// and the player's position leaving 0 (the first buffer rendered).
//   bench_playlist ARCHIVE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/Engine.h"
#include "platform/vcl/Application.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimingServer : public headless::HeadlessServer {
 public:
  void ListCleared(win::HWND hwnd) override {
    HeadlessServer::ListCleared(hwnd);
    if (cleared == Clock::time_point{}) cleared = Clock::now();
  }
  void ListInserted(win::HWND hwnd, int index, const std::string& item) override {
    HeadlessServer::ListInserted(hwnd, index, item);
    if (firstItem == Clock::time_point{}) firstItem = Clock::now();
  }
  void ListSelectionChanged(win::HWND hwnd, int index) override {
    HeadlessServer::ListSelectionChanged(hwnd, index);
    if (index == 0 && selected == Clock::time_point{}) selected = Clock::now();
  }
  Clock::time_point cleared, firstItem, selected;
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
    return 2;
  }
  TimingServer server;
  vcl::Application->Initialize();
  vcl::Application->SetTitle("orvella");
  vcl::Application->CreateForm(Fmain);
  vcl::Application->CreateForm(FMemo);
  Fmain->Show();
  // The work folder starts empty, as the folder that lhasa unpacks into.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(AppDir + "TEST", ignored))
    std::filesystem::remove_all(entry.path(), ignored);

  const Clock::time_point start = Clock::now();
  if (!server.Drop(Fmain->Handle(), {argv[1]}, {20, 40})) {
    std::fprintf(stderr, "the window took no drop\n");
    return 1;
  }
  const Clock::time_point returned = Clock::now();
  if (!server.MessageBoxes().empty() || !Fmain->mp->Playing()) {
    std::fprintf(stderr, "nothing plays: %s\n",
                 server.MessageBoxes().empty() ? "" : server.MessageBoxes()[0].text.c_str());
    return 1;
  }
  while (Fmain->mp->Engine().Position() == 0) {
    if (Ms(returned, Clock::now()) > 5000) {
      std::fprintf(stderr, "no frame rendered within 5 s\n");
      return 1;
    }
  }
  const Clock::time_point frame = Clock::now();
  std::printf("entry0 %s total %.1f unpack %.1f list %.1f open %.1f frame %.1f\n",
              Fmain->mp->FileName().c_str(), Ms(start, frame), Ms(start, server.firstItem),
              Ms(server.firstItem, server.selected), Ms(server.selected, returned), Ms(returned, frame));
  vcl::Application->DestroyForms();
  return 0;
}
