// Measures the time from starting a program to its first exposed window.
//
//   bench_startup_launch <runs> <program A> <program B>
//
// Runs A and B in pairs (A B A B ...), <runs> pairs (after one unmeasured
// warm-up run of each), with ORVELLA_STARTUP_PROBE set. The time of a run is the probe's
// CLOCK_MONOTONIC stamp ("orvella-startup-probe shown <ns>" on the program's
// standard error) minus the stamp taken just before the program was spawned.
// The program is then ended with SIGTERM. Its CPU time until shown is the
// one the probe reads at its stamp ("cpu <ns>" on the same line: all its
// threads, nothing after the first paint); the CPU time read from
// /proc/PID/task/*/schedstat when this program has read the line is printed
// too (it counts whatever the program did meanwhile). Prints the load
// average before and after, every pair with its ratios B / A, per-program
// median, mean, minimum and maximum in milliseconds, the minimum and median
// of the pairwise ratios against the target (1.05) and the goal (1.0), and
// how many shared objects each program had mapped when its line was read
// (from /proc/PID/maps).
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
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kMarker = "orvella-startup-probe shown ";
constexpr const char* kCpuMarker = " cpu ";
constexpr double kTarget = 1.05;
constexpr double kGoal = 1.0;
constexpr int kTimeoutMs = 20000;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The CPU time that the threads of process `pid` have run so far, in
// milliseconds (the scheduler's figures in /proc, to the nanosecond).
double CpuMs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    if (FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r")) {
      unsigned long long run = 0;
      if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
      std::fclose(f);
    }
  }
  return ns / 1e6;
}

// The shared objects that process `pid` has mapped now: the distinct files
// of its mappings whose name has ".so" in it (libfoo.so.6, a plugin's .so).
int SharedObjects(pid_t pid) {
  std::set<std::string> files;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      const char* path = std::strchr(line, '/');
      if (path == nullptr || std::strstr(path, ".so") == nullptr) continue;
      std::string name(path);
      while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      files.insert(name);
    }
    std::fclose(f);
  }
  return static_cast<int>(files.size());
}

struct Run {
  double ms = -1;       // to the first shown window; -1: failed
  double cpu = -1;      // CPU time of the program up to then, by its probe
  double cpuRead = -1;  // CPU time of the program when its line was read
  int objects = 0;      // shared objects mapped then
};

// One run: the time to the first shown window and the program's CPU time
// until then.
Run RunOnce(const std::string& program) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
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
    return {};
  }
  std::string output;
  long long shown = -1;
  long long stampedCpu = -1;
  double cpuRead = -1;
  int objects = 0;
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
      cpuRead = CpuMs(pid);
      objects = SharedObjects(pid);
      const char* stamp = output.c_str() + at + std::strlen(kMarker);
      shown = std::atoll(stamp);
      const char* cpuField = std::strstr(stamp, kCpuMarker);
      if (cpuField != nullptr && cpuField < output.c_str() + output.find('\n', at)) {
        stampedCpu = std::atoll(cpuField + std::strlen(kCpuMarker));
      }
    }
  }
  close(fds[0]);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (shown < 0 || stampedCpu < 0) {
    std::fprintf(stderr, "%s showed no window (or its probe gave no CPU time); its output:\n%s\n",
                 program.c_str(), output.c_str());
    return {};
  }
  return {static_cast<double>(shown - start) / 1e6, static_cast<double>(stampedCpu) / 1e6, cpuRead, objects};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintLoadAverage(const char* when) {
  char text[128] = "?";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(text, sizeof text, f) == nullptr) std::strcpy(text, "?");
    std::fclose(f);
  }
  double one = 0, five = 0, fifteen = 0;
  std::sscanf(text, "%lf %lf %lf", &one, &five, &fifteen);
  std::printf("load average %s: %.2f %.2f %.2f\n", when, one, five, fifteen);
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
  if (RunOnce(a).ms < 0 || RunOnce(b).ms < 0) return 1;  // warm-up: caches, font database
  PrintLoadAverage("before");
  std::vector<double> ta, tb, ratios, ca, cb, cpuRatios, ra, rb, readRatios, oa, ob;
  for (int i = 0; i < runs; ++i) {
    const Run x = RunOnce(a), y = RunOnce(b);
    if (x.ms < 0 || y.ms < 0) return 1;
    ta.push_back(x.ms);
    tb.push_back(y.ms);
    ratios.push_back(y.ms / x.ms);
    ca.push_back(x.cpu);
    cb.push_back(y.cpu);
    cpuRatios.push_back(x.cpu > 0 ? y.cpu / x.cpu : 0);
    ra.push_back(x.cpuRead);
    rb.push_back(y.cpuRead);
    readRatios.push_back(x.cpuRead > 0 ? y.cpuRead / x.cpuRead : 0);
    oa.push_back(x.objects);
    ob.push_back(y.objects);
  }
  PrintLoadAverage("after");
  std::printf(
      "pairs (baseline ms, measured ms, ratio; CPU until shown: baseline ms, measured ms, ratio;"
      " CPU when read: baseline ms, measured ms):\n");
  for (int i = 0; i < runs; ++i) {
    std::printf("  %3d  %7.1f  %7.1f  %6.3f   %7.1f  %7.1f  %6.3f   %7.1f  %7.1f\n", i + 1, ta[i], tb[i],
                ratios[i], ca[i], cb[i], cpuRatios[i], ra[i], rb[i]);
  }
  Print("baseline", a, ta);
  Print("measured", b, tb);
  std::printf("CPU until shown (the probe's own reading): baseline median %.1f ms, measured median %.1f ms\n",
              Median(ca), Median(cb));
  std::printf(
      "CPU when the line was read (includes what came after the first paint): baseline median %.1f ms,"
      " measured median %.1f ms, pairwise ratio median %.3f\n",
      Median(ra), Median(rb), Median(readRatios));
  std::printf(
      "shared objects mapped when the line was read: baseline median %.0f (max %.0f), measured median %.0f"
      " (max %.0f)\n",
      Median(oa), *std::max_element(oa.begin(), oa.end()), Median(ob),
      *std::max_element(ob.begin(), ob.end()));
  const double elapsed = Median(ratios), cpu = Median(cpuRatios);
  std::printf(
      "pairwise ratio measured/baseline: min %.3f median %.3f; CPU until shown: min %.3f median %.3f"
      "  (target <= %.2f, goal %.2f)\n",
      *std::min_element(ratios.begin(), ratios.end()), elapsed,
      *std::min_element(cpuRatios.begin(), cpuRatios.end()), cpu, kTarget, kGoal);
  if (elapsed <= kGoal && cpu <= kGoal) {
    std::printf("goal met: both medians at most %.2f\n", kGoal);
  } else if (elapsed <= kTarget && cpu <= kTarget) {
    std::printf("target met: both medians at most %.2f (goal %.2f not met)\n", kTarget, kGoal);
  } else {
    std::printf("TARGET MISSED: a median above %.2f (time %.3f, CPU %.3f)\n", kTarget, elapsed, cpu);
  }
  return 0;
}
