// Every test of an executable starts in the state of a fresh process: before
// each test the platform's process-wide state is reset (win::Context), so an
// executable runs whole in one process, repeated and shuffled, as well as one
// test per process.
#pragma once

namespace testing_support {

// Adds the reset before each test to gtest's listeners. Call it after
// testing::InitGoogleTest.
void InstallPlatformReset();

}  // namespace testing_support
