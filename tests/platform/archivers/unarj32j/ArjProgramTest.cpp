// The child-process runner behind UNARJ32J.DLL's unpacking: output captured,
// exit status read, and a program that does not end is stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/archivers/unarj32j/ArjProgram.h"

namespace {

// The state letter of a process ('R', 'S', 'Z', ...) and its parent and
// name, from /proc; false when it is gone.
bool ReadStat(pid_t pid, char* state, pid_t* parent, std::string* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name may itself hold spaces or parentheses, so it runs from the first '(' to the last ')':
  // "7 (a) b) S 1" gives "a) b".
  auto open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  *name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  long ppid = 0;
  rest >> *state >> ppid;
  *parent = static_cast<pid_t>(ppid);
  return true;
}

// True while `pid` runs (a zombie has ended).
bool Running(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  std::string name;
  return ReadStat(pid, &state, &parent, &name) && state != 'Z' && state != 'X';
}

// Waits up to five seconds for `done`.
template <typename F>
bool Within5s(F done) {
  // Checks before it sleeps, so a condition already met costs no wait; 500 rounds of 10 ms make
  // the five seconds.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ArjProgram, CapturesOutputAndExitStatus) {
  const arj::ProgramResult ok =
      arj::RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, std::chrono::seconds(30));
  EXPECT_TRUE(ok.started);
  EXPECT_FALSE(ok.timedOut);
  EXPECT_EQ(ok.exitCode, 3);
  EXPECT_NE(ok.output.find("out"), std::string::npos);
  EXPECT_NE(ok.output.find("err"), std::string::npos);
}

TEST(ArjProgram, AProgramThatHangsIsStoppedAtTheDeadline) {
  const arj::ProgramResult hung = arj::RunProgram("/bin/sleep", {"600"}, std::chrono::milliseconds(200));
  EXPECT_TRUE(hung.started);
  EXPECT_TRUE(hung.timedOut);
  EXPECT_EQ(hung.exitCode, -1);
  EXPECT_NE(hung.output.find("did not finish"), std::string::npos);
}

TEST(ArjProgram, AtTheDeadlineWhatTheProgramStartedIsStoppedToo) {
  // The shell prints the background sleep's pid and then waits, so both are alive at the deadline.
  // The pid comes first in the output, and stol stops at the newline after it, whatever text
  // follows.
  const arj::ProgramResult hung =
      arj::RunProgram("/bin/sh", {"-c", "sleep 600 & echo $!; wait"}, std::chrono::milliseconds(500));
  EXPECT_TRUE(hung.timedOut);
  const pid_t sleeper = static_cast<pid_t>(std::stol(hung.output));
  ASSERT_GT(sleeper, 0) << hung.output;
  const bool stopped = Within5s([&] { return !Running(sleeper); });
  // Ends the stray sleep before the failure is reported, so a failed run does not leave it for ten
  // minutes.
  if (!stopped) kill(sleeper, SIGKILL);
  EXPECT_TRUE(stopped) << "a child of the program was left running";
}

TEST(ArjProgram, AKilledCallerLeavesNothingRunning) {
  const pid_t caller = fork();
  ASSERT_GE(caller, 0);
  // The forked copy serves only as the caller. Its one-minute limit outlasts both waits below, so
  // the deadline cannot be what ends the program, and _exit skips the test framework's exit work
  // in the copy.
  if (caller == 0) {
    arj::RunProgram("/bin/sleep", {"600"}, std::chrono::minutes(1));
    _exit(0);
  }
  pid_t program = 0;
  const bool found = Within5s([&] {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string digits = entry.path().filename().string();
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(digits));
      char state = 0;
      pid_t parent = 0;
      std::string name;
      // The parent check passes over other sleeps on the machine. The name check waits for the
      // exec: until then the new process still bears the caller's name.
      if (ReadStat(pid, &state, &parent, &name) && parent == caller && name == "sleep") {
        program = pid;
        break;
      }
    }
    return program != 0;
  });
  // SIGKILL cannot be caught, so the caller gets no chance to stop its program itself. This comes
  // before the assertion so that a failed search does not leave the caller behind.
  kill(caller, SIGKILL);
  waitpid(caller, nullptr, 0);
  ASSERT_TRUE(found) << "the program did not start";
  const bool ended = Within5s([&] { return !Running(program); });
  if (!ended) kill(program, SIGKILL);
  EXPECT_TRUE(ended) << "the program outlived its caller";
}

TEST(ArjProgram, AMissingProgramIsNotStarted) {
  const arj::ProgramResult missing = arj::RunProgram("/nonexistent/arj", {"x"}, std::chrono::seconds(5));
  EXPECT_FALSE(missing.started);
}

}  // namespace
