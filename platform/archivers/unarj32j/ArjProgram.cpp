#include "platform/archivers/unarj32j/ArjProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace arj {

ProgramResult RunArj(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  ProgramResult result;
  std::string program;
  for (const char* candidate : {"/usr/bin/arj", "/bin/arj", "/usr/local/bin/arj"}) {
    if (access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  if (program.empty()) {
    result.output = "arj is not installed";
    return result;
  }
  return RunProgram(program, args, std::min(timeout, kArjTimeout));
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) {
  ProgramResult result;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A fixed environment: no ARJ_SW switches from the caller's, the C locale,
  // and the caller's time zone (arj stores and restores local time).
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.output = "cannot make a pipe";
    return result;
  }
  // The child reports a failed exec through this pipe, which a successful
  // exec closes.
  int execFds[2];
  if (pipe2(execFds, O_CLOEXEC) != 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    result.output = "cannot make a pipe";
    return result;
  }
  const pid_t parent = getpid();
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the caller is already gone
    setpgid(0, 0);
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(pipeFds[1], 1) < 0 || dup2(pipeFds[1], 2) < 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    const int failure = errno;
    ssize_t ignored = write(execFds[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  if (devNull >= 0) close(devNull);
  close(pipeFds[1]);
  close(execFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    close(execFds[0]);
    result.output = "cannot start arj";
    return result;
  }
  // Both sides set the group, so that it exists before any kill below.
  setpgid(pid, pid);
  int failure = 0;
  ssize_t failed;
  do {
    failed = read(execFds[0], &failure, sizeof failure);
  } while (failed < 0 && errno == EINTR);
  close(execFds[0]);
  if (failed > 0) {
    close(pipeFds[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    result.output = "cannot start arj";
    return result;
  }
  result.started = true;
  // Read until the program closes its output, or kill it at the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      result.timedOut = true;
      result.output += "\narj did not finish in time and was stopped";
      break;
    }
    pollfd ready{pipeFds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) continue;
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (result.output.size() < (1u << 20)) result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = (!result.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;

  return result;
}

}  // namespace arj
