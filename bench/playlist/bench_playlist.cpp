// Starts the program's main window on the headless server, drops one archive
// on it, and times the way from the drop to the first audible sample of the
// piece it plays: the program's own drop handler (clearing the previous
// archive's files from the work folder, unpacking, listing, opening the first
// piece) and its real sound output. The sound goes through SDL's "disk"
// driver into a pipe that this program reads, as a sound card would take it;
// SDL paces that driver in real time.
//
// Prints one line of figures in milliseconds:
//   entry0 <path> cleared <files> total <t> unpack <t> list <t> open <t> frame <t> sound <t>
// total is from the drop to the first non-zero sample in the pipe. The
// parts come from what the window shows on the way: the list's first entry
// (clearing and unpacking done), entry 0 selected (listing done), the drop
// handler's return (the piece opened and started), the player's position
// leaving 0 (the first buffer rendered), and the first non-zero sample read
// from the pipe. The first piece of an LZH archive plays before the rest is
// unpacked: its sound then comes before the handler returns, and the parts
// after "list" are 0 or negative. `cleared` is the number of files that were in the work
// folder before the drop.
//   bench_playlist ARCHIVE
//
// The other side, timed the same way: `fluidsynth -F` rendering a MIDI file
// (raw 16-bit stereo at 44.1 kHz) into a pipe that this program reads.
//   bench_playlist render SOUNDFONT MIDI
// prints, in milliseconds from the start of fluidsynth:
//   render sound <t> second <t> exit <t> frames <n>
// sound: the first non-zero sample came out; second: the first second of
// audio (44,100 frames) came out; exit: fluidsynth ended, having rendered
// <n> frames in all.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/Engine.h"
#include "platform/vcl/Application.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Makes a pipe at `path` and opens it for reading and writing, so that the
// open waits for no writer; exits on failure.
int OpenPipe(const std::string& path) {
  ::unlink(path.c_str());
  int fd = -1;
  if (::mkfifo(path.c_str(), 0600) == 0) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return fd;
}

class TimingServer : public headless::HeadlessServer {
 public:
  void ListInserted(win::HWND hwnd, int index, const std::string& item) override {
    HeadlessServer::ListInserted(hwnd, index, item);
    if (firstItem == Clock::time_point{}) firstItem = Clock::now();
  }
  void ListSelectionChanged(win::HWND hwnd, int index) override {
    HeadlessServer::ListSelectionChanged(hwnd, index);
    if (index == 0 && selected == Clock::time_point{}) selected = Clock::now();
  }
  Clock::time_point firstItem, selected;
};

// Reads the sound output (interleaved 32-bit floats) from a pipe for as long
// as it runs, and notes when the first non-zero sample arrived.
class SoundTap {
 public:
  explicit SoundTap(std::string path) : path_(std::move(path)), fd_(OpenPipe(path_)) {
    reader_ = std::thread([this] { Read(); });
  }
  ~SoundTap() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  bool Heard() const { return heard_; }
  Clock::time_point FirstSound() const { return first_; }

 private:
  void Read() {
    alignas(float) char buffer[16384];
    std::size_t carry = 0;  // bytes of a sample cut by the previous read
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer + carry, sizeof buffer - carry);
      if (n <= 0) continue;
      const std::size_t have = carry + static_cast<std::size_t>(n);
      if (!heard_) {
        for (std::size_t i = 0; i + sizeof(float) <= have; i += sizeof(float)) {
          float sample;
          std::memcpy(&sample, buffer + i, sizeof sample);
          if (sample != 0.0f) {
            first_ = Clock::now();
            heard_ = true;
            break;
          }
        }
      }
      carry = have % sizeof(float);
      std::memmove(buffer, buffer + have - carry, carry);
    }
  }

  std::string path_;
  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  Clock::time_point first_;
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

int FilesIn(const std::string& folder) {
  int files = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) ++files;
  }
  return files;
}

int Render(const std::string& font, const std::string& midi) {
  constexpr long long kFrameBytes = 4;  // two 16-bit channels
  const std::string pipe = "/tmp/orvella-bench-render-" + std::to_string(::getpid());
  const int fd = OpenPipe(pipe);
  std::vector<std::string> args = {"fluidsynth", "-n", "-i",  "-q", "-r", "44100", "-T",
                                   "raw",        "-O", "s16", "-F", pipe, font,    midi};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int rc = posix_spawnp(&pid, "fluidsynth", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start fluidsynth: %s\n", std::strerror(rc));
    return 1;
  }
  Clock::time_point sound{}, second{}, exited{};
  long long bytes = 0;
  int status = 0;
  char buffer[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        if (sound == Clock::time_point{}) {
          // Samples start at even offsets of the stream.
          for (ssize_t i = (bytes % 2 == 0) ? 0 : 1; i + 1 < n; i += 2) {
            if (buffer[i] != 0 || buffer[i + 1] != 0) {
              sound = Clock::now();
              break;
            }
          }
        }
        bytes += n;
        if (second == Clock::time_point{} && bytes >= 44100 * kFrameBytes) second = Clock::now();
        continue;
      }
    }
    if (exited != Clock::time_point{}) break;  // ended, and the pipe is drained
    if (::waitpid(pid, &status, WNOHANG) == pid) exited = Clock::now();
  }
  ::close(fd);
  ::unlink(pipe.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || second == Clock::time_point{} ||
      sound == Clock::time_point{}) {
    std::fprintf(stderr, "fluidsynth rendered %lld bytes and no second of sound\n", bytes);
    return 1;
  }
  std::printf("render sound %.1f second %.1f exit %.1f frames %lld\n", Ms(start, sound), Ms(start, second),
              Ms(start, exited), bytes / kFrameBytes);
  return 0;
}

// The process's resident memory now, in MiB (-1 when unknown).
long RssMiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib < 0 ? -1 : kib / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "render") == 0) return Render(argv[2], argv[3]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE | %s render SOUNDFONT MIDI\n", argv[0], argv[0]);
    return 2;
  }
  const std::string pipe = "/tmp/orvella-bench-sound-" + std::to_string(::getpid());
  ::setenv("ORVELLA_AUDIO_DRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
  SoundTap tap(pipe);

  TimingServer server;
  vcl::Application->Initialize();
  vcl::Application->SetTitle("orvella");
  vcl::Application->CreateForm(Fmain);
  vcl::Application->CreateForm(FMemo);
  Fmain->Show();
  const int cleared = FilesIn(AppDir + "TEST");
  const long idleRss = RssMiB();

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
  Clock::time_point frame{};
  while (!tap.Heard() || frame == Clock::time_point{}) {
    if (frame == Clock::time_point{} && Fmain->mp->Engine().Position() != 0) frame = Clock::now();
    if (Ms(returned, Clock::now()) > 5000) {
      std::fprintf(stderr, "no sound within 5 s\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const Clock::time_point sound = tap.FirstSound();
  std::printf(
      "entry0 %s cleared %d total %.1f unpack %.1f list %.1f open %.1f frame %.1f sound %.1f rss-idle %ld "
      "rss-sound "
      "%ld\n",
      Fmain->mp->FileName().c_str(), cleared, Ms(start, sound), Ms(start, server.firstItem),
      Ms(server.firstItem, server.selected), Ms(server.selected, returned), Ms(returned, frame),
      Ms(returned, sound), idleRss, RssMiB());
  vcl::Application->DestroyForms();
  return 0;
}
