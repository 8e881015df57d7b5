// The child-process runner behind UNARJ32J.DLL's unpacking: output captured,
// exit status read, and a program that does not end is stopped.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/archivers/unarj32j/ArjProgram.h"

namespace {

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

TEST(ArjProgram, AMissingProgramIsNotStarted) {
  const arj::ProgramResult missing = arj::RunProgram("/nonexistent/arj", {"x"}, std::chrono::seconds(5));
  EXPECT_FALSE(missing.started);
}

}  // namespace
