// A soak of the drop path: one program (the main window and the viewer on
// the headless server, the real archiver libraries beside the executable,
// the player on SDL's dummy output) takes DROPS drops of a mix of every
// kind it is given (archives of every format, damaged ones among them,
// MIDI, Recomposer and WAV files, a folder, a text), one after the other
// through the window's own drop path (the shell's drop message, the drop
// target, the play list's handler), with the message loop run between them.
//
// Each kind is dropped once first; what that drop showed (the list, the
// caption, the message boxes) is the kind's outcome, and a later drop of the
// same kind that shows anything else is a failed drop, printed at once. Every
// 100 drops one line gives the resident memory, the open descriptors and the
// threads of the process.
//
//   bench_soak DROPS SEED FILE_OR_FOLDER...
//
// Exit status 0 when no drop failed and the resident memory after drop 100
// stayed within 10 % of its value there; 1 otherwise.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"

namespace {

using Clock = std::chrono::steady_clock;

// A value of /proc/self/status, in its own unit (kB for memory).
long Status(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

int Descriptors() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
  }
  return n - 1;  // the listing's own
}

// What a drop showed. A file that is no archive plays and leaves the list
// as it was, so the list counts only for the kinds that make a new one.
struct Outcome {
  std::vector<std::string> items;
  std::string caption;
  std::vector<std::string> boxes;
  bool makesList = true;
  bool Same(const Outcome& o) const {
    return caption == o.caption && boxes == o.boxes && (!makesList || items == o.items);
  }
};

std::string Describe(const Outcome& o) {
  std::string s = "caption \"" + o.caption + "\", " + std::to_string(o.items.size()) + " entries";
  for (const std::string& b : o.boxes) s += ", box \"" + b.substr(0, 120) + "\"";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DROPS SEED FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  const int drops = std::atoi(argv[1]);
  std::mt19937 random(static_cast<unsigned>(std::atoi(argv[2])));
  const std::vector<std::string> kinds(argv + 3, argv + argc);
  ::setenv("ORVELLA_AUDIO_DRIVER", "dummy", 0);

  headless::HeadlessServer server;
  vcl::Application->Initialize();
  vcl::Application->SetTitle("orvella");
  vcl::Application->CreateForm(Fmain);
  vcl::Application->CreateForm(FMemo);
  Fmain->Show();

  auto drop = [&](const std::string& path) {
    server.ClearMessageBoxes();
    if (!server.Drop(Fmain->Handle(), {path}, {20, 40})) return std::optional<Outcome>();
    server.ProcessMessages();
    Outcome o{server.Items(Fmain->LBfiles->Handle()), server.Text(Fmain->Handle()), {}};
    for (const auto& box : server.MessageBoxes()) o.boxes.push_back(box.text);
    return std::optional<Outcome>(o);
  };

  // Each kind's outcome, and whether it makes a list of its own: dropped
  // after an empty folder (an empty list) and after a folder of songs.
  std::string empty = "/tmp/orvella-soak-XXXXXX";
  if (::mkdtemp(empty.data()) == nullptr) return 1;
  std::string two = "/tmp/orvella-soak-XXXXXX";
  if (::mkdtemp(two.data()) == nullptr) return 1;
  std::ofstream(two + "/a.mid") << "a";
  std::ofstream(two + "/b.mid") << "b";
  std::vector<Outcome> expected;
  for (const std::string& kind : kinds) {
    drop(empty);
    auto o = drop(kind);
    drop(two);
    auto again = drop(kind);
    if (!o || !again) {
      std::fprintf(stderr, "the window took no drop of %s\n", kind.c_str());
      return 1;
    }
    o->makesList = o->items == again->items;
    std::printf("kind %-24s %s%s\n", kind.substr(kind.rfind('/') + 1).c_str(), Describe(*o).c_str(),
                o->makesList ? "" : " (the list stays)");
    expected.push_back(*o);
  }
  ::rmdir(empty.c_str());
  std::remove((two + "/a.mid").c_str());
  std::remove((two + "/b.mid").c_str());
  ::rmdir(two.c_str());

  std::printf("%6s %10s %10s %6s %8s %10s\n", "drop", "rss_kb", "peak_kb", "fds", "threads", "seconds");
  const Clock::time_point start = Clock::now();
  int failed = 0;
  long rssAt100 = 0, highestAfter100 = 0;
  std::vector<std::size_t> order;
  for (int n = 1; n <= drops; ++n) {
    if (order.empty()) {
      for (std::size_t k = 0; k < kinds.size(); ++k) order.push_back(k);
      std::shuffle(order.begin(), order.end(), random);
    }
    const std::size_t k = order.back();
    order.pop_back();
    auto o = drop(kinds[k]);
    if (!o || !expected[k].Same(*o)) {
      ++failed;
      std::printf("FAILED drop %d of %s: %s, first %s\n", n, kinds[k].c_str(),
                  o ? Describe(*o).c_str() : "not taken", Describe(expected[k]).c_str());
    }
    const long rss = Status("VmRSS");
    if (n == 100) rssAt100 = rss;
    if (n > 100) highestAfter100 = std::max(highestAfter100, rss);
    if (n % 100 == 0)
      std::printf("%6d %10ld %10ld %6d %8ld %10.1f\n", n, rss, Status("VmHWM"), Descriptors(),
                  Status("Threads"), std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
  }
  vcl::Application->DestroyForms();
  const double growth = rssAt100 > 0 ? 100.0 * (highestAfter100 - rssAt100) / rssAt100 : 0;
  std::printf("drops %d failed %d rss_at_100 %ld highest_after_100 %ld growth %.1f%% peak %ld\n", drops,
              failed, rssAt100, highestAfter100, growth, Status("VmHWM"));
  return failed == 0 && growth <= 10.0 ? 0 : 1;
}
