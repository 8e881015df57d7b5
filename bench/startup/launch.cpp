// Measures the time from starting a program to its first exposed window.
//
//   bench_startup_launch <runs> <program A> <program B>
//
// Runs A and B alternately, <runs> times each (after one unmeasured warm-up
// run of each), with ORVELLA_STARTUP_PROBE set. The time of a run is the probe's
// CLOCK_MONOTONIC stamp ("orvella-startup-probe shown <ns>" on the program's
// standard error) minus the stamp taken just before the program was spawned.
// The program is then ended with SIGTERM. Prints per-program median, mean,
// minimum and maximum in milliseconds, and the ratio of the medians B / A.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kMarker = "orvella-startup-probe shown ";
constexpr int kTimeoutMs = 20000;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One run: milliseconds to the first shown window, or -1 on failure.
double RunOnce(const std::string& program) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  long long start = NowNs();
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(rc));
    return -1;
  }
  std::string output;
  long long shown = -1;
  long long deadline = start + static_cast<long long>(kTimeoutMs) * 1000000LL;
  while (shown < 0) {
    long long left = (deadline - NowNs()) / 1000000LL;
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
    size_t at = output.find(kMarker);
    if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
      shown = std::atoll(output.c_str() + at + std::strlen(kMarker));
    }
  }
  close(fds[0]);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (shown < 0) {
    std::fprintf(stderr, "%s showed no window; its output:\n%s\n", program.c_str(), output.c_str());
    return -1;
  }
  return static_cast<double>(shown - start) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* label, const std::string& program, const std::vector<double>& v) {
  double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  std::printf("%-8s %-40s median %7.1f ms  mean %7.1f  min %7.1f  max %7.1f  (%zu runs)\n", label,
              program.c_str(), Median(v), mean, *std::min_element(v.begin(), v.end()),
              *std::max_element(v.begin(), v.end()), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: %s <runs> <baseline program> <measured program>\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::string a = argv[2], b = argv[3];
  setenv("ORVELLA_STARTUP_PROBE", "1", 1);
  if (RunOnce(a) < 0 || RunOnce(b) < 0) return 1;  // warm-up: caches, font database
  std::vector<double> ta, tb;
  for (int i = 0; i < runs; ++i) {
    double x = RunOnce(a), y = RunOnce(b);
    if (x < 0 || y < 0) return 1;
    ta.push_back(x);
    tb.push_back(y);
  }
  Print("baseline", a, ta);
  Print("measured", b, tb);
  std::printf("ratio (median measured / median baseline): %.3f  (target <= 1.3)\n", Median(tb) / Median(ta));
  return 0;
}
