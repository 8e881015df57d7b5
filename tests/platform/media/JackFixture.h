// A JACK server of the test's own and a recording client, for the tests and
// the benchmark of MIDI port output.
//
// JACK keeps its servers' registry and their shared memory in /dev/shm, one
// for the whole machine, with room for a few servers only; test runs of
// several users at once would share and exhaust it. Where the tests may (as
// root), the process takes a /dev/shm of its own first, which its server
// and clients share and nobody else sees.
//
// JackServer starts `jackd -S -n NAME -d dummy` (no sound card; synchronous,
// so that a client slowed down by a busy machine still sees every cycle's
// input) under a name unique to the process, so that runs in parallel never
// share a server, and
// points this process's JACK clients at it (JACK_DEFAULT_SERVER). The server
// is killed with the object, and with the process if it dies first.
//
// JACK keeps a registry of at most eight servers in /dev/shm, and an entry of
// a server that was killed (a test that timed out, a crash) is only reclaimed
// by a server of the same name. With names unique to each process, leftovers
// would fill the registry for good and no later server could start. So the
// test process first gives itself a /dev/shm of its own (a private mount
// namespace with a fresh tmpfs); the server and every client of the process
// share it and it goes with the process. Without the right to mount, the
// machine's /dev/shm is used as it is.
//
// JackRecorder is a client with one MIDI input, "NAME:in"; it records every
// message that arrives with its time of arrival: the wall time (JACK's
// microsecond clock) at which the cycle that carries it is processed, plus
// the message's offset within the cycle. (The dummy backend's frame counter
// does not keep pace with the wall clock, so frame counts would drift.) It
// also records the time of the message's frame on JACK's estimated time
// line, which leaves out how late the server woke for that cycle.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace media::testing {

// Gives this process (the calling thread and the threads and processes it
// starts from now on) a private, empty /dev/shm; once. False where not
// allowed, and /dev/shm stays the machine's.
inline bool PrivateSharedMemory() {
  static const bool done = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0;
  }();
  return done;
}

class JackServer {
 public:
  explicit JackServer(int period = 256) : period_(period) {
    PrivateSharedMemory();
    static std::atomic<int> count = 0;
    name_ = "orvella-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    StartAgain();
  }
  ~JackServer() { Kill(); }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  const std::string& Name() const { return name_; }

  // Starts the server (again, after Kill) under the same name, as a user
  // restarting it would. Its probe is a client of this process: libjack then
  // reclaims the clients of this process whose server has ended.
  void StartAgain() {
    Kill();
    // A machine runs only a few JACK servers at once (JACK refuses more), and
    // other test runs may hold them: a server that does not come up is tried
    // again for a while.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!Start(period_)) {
      if (std::chrono::steady_clock::now() > until) throw std::runtime_error("jackd did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(200 + 100 * (::getpid() % 7)));
    }
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  }

 private:
  // Starts the server and waits until a client can connect to it; false
  // when it ends or does not answer within ten seconds.
  bool Start(int period) {
    const std::string periodText = std::to_string(period);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Ended with this process; SIGTERM lets it remove its shared memory.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("jackd", "jackd", "-S", "-n", name_.c_str(), "-d", "dummy", "-r", "44100", "-p",
               periodText.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      jack_status_t status;
      if (jack_client_t* c = jack_client_open("probe", JackNoStartServer, &status)) {
        jack_client_close(c);
        return true;
      }
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return false;
  }

 public:
  // Stops the server's process where it is and lets it go on again: a
  // server that runs no cycle for a while without ending (a hung driver).
  void Pause() { ::kill(pid_, SIGSTOP); }
  void Resume() { ::kill(pid_, SIGCONT); }

  // Ends the server at once (as a crash of it would).
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Once per process: a private mount namespace whose /dev/shm is a new tmpfs.
  static void PrivateSharedMemory() {
    static const bool done = [] {
      if (::unshare(CLONE_NEWNS) != 0) return false;
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
      return ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
    }();
    (void)done;
  }

  std::string name_;
  int period_;
  pid_t pid_ = -1;
};

class JackRecorder {
 public:
  struct Message {
    std::int64_t micros;  // JACK's clock
    std::vector<std::uint8_t> bytes;
    // The time of the message's frame on JACK's own time line (its cycle's
    // estimated start, which follows the server's average pace, plus the
    // offset): when a client that renders by frames plays it.
    std::int64_t frameMicros = 0;
  };

  explicit JackRecorder(const std::string& name = "rec") : name_(name) {
    jack_status_t status;
    client_ = jack_client_open(name.c_str(),
                               static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (client_ == nullptr) throw std::runtime_error("cannot open the recording client");
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, Process, this);
    jack_on_shutdown(
        client_, [](void* self) { static_cast<JackRecorder*>(self)->gone_ = true; }, this);
    if (port_ == nullptr || jack_activate(client_) != 0)
      throw std::runtime_error("cannot start the recorder");
  }
  ~JackRecorder() { Close(); }
  JackRecorder(const JackRecorder&) = delete;
  JackRecorder& operator=(const JackRecorder&) = delete;

  // The name under which the player lists the input.
  std::string PortName() const { return "JACK: " + name_ + ":in"; }
  // Ends the client: its port disappears, as an unplugged device's does.
  // A client whose server has ended is left to libjack, which frees it when
  // the process opens its next client (and may have done so already).
  void Close() {
    if (client_ == nullptr) return;
    if (!gone_) jack_client_close(client_);
    client_ = nullptr;
  }

  std::vector<Message> Messages() const {
    std::lock_guard lock(mu_);
    return messages_;
  }
  // Waits until at least `count` messages have arrived.
  bool WaitFor(std::size_t count, double seconds = 10) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (Messages().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Messages().size() >= count;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    messages_.clear();
  }
  // The longest time between two of the client's cycles, in microseconds:
  // how regularly the server ran (a cycle lasts 5.8 ms at 256 frames).
  std::int64_t LongestCycleGap() const {
    std::lock_guard lock(mu_);
    return longestGap_;
  }
  // For each cycle, how much later than its start on JACK's time line the
  // recorder ran, in microseconds: how late the server woke (plus the
  // clients before the recorder), which the arrival times include.
  std::vector<std::int64_t> CycleLateness() const {
    std::lock_guard lock(mu_);
    return lateness_;
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* r = static_cast<JackRecorder*>(self);
    void* buffer = jack_port_get_buffer(r->port_, frames);
    const auto now = static_cast<std::int64_t>(jack_get_time());
    const double microsPerFrame = 1e6 / jack_get_sample_rate(r->client_);
    jack_nframes_t firstFrame = 0;
    jack_time_t start = 0, next = 0;
    float period = 0;
    jack_get_cycle_times(r->client_, &firstFrame, &start, &next, &period);
    const double cycleMicrosPerFrame =
        next > start ? static_cast<double>(next - start) / frames : microsPerFrame;
    std::uint32_t n = jack_midi_get_event_count(buffer);
    std::lock_guard lock(r->mu_);
    if (r->lastCycle_ != 0) r->longestGap_ = std::max(r->longestGap_, now - r->lastCycle_);
    r->lastCycle_ = now;
    if (next > start) r->lateness_.push_back(now - static_cast<std::int64_t>(start));
    for (std::uint32_t i = 0; i < n; ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
      auto micros = now + static_cast<std::int64_t>(ev.time * microsPerFrame);
      auto frameMicros = static_cast<std::int64_t>(start + ev.time * cycleMicrosPerFrame);
      r->messages_.push_back(
          Message{micros, std::vector<std::uint8_t>(ev.buffer, ev.buffer + ev.size), frameMicros});
    }
    return 0;
  }

  std::string name_;
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::atomic<bool> gone_{false};  // the server has ended
  mutable std::mutex mu_;
  std::vector<Message> messages_;
  std::int64_t lastCycle_ = 0;
  std::int64_t longestGap_ = 0;
  std::vector<std::int64_t> lateness_;
};

}  // namespace media::testing
