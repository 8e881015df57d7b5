// Message sequences: what window procedures saw, in order, compared with an
// expected sequence kept as a named table. A failed comparison names the
// table and shows the first step that differs with the steps around it, side
// by side with what was seen, so that a fault reads as "the drop reached the
// form before the saver" rather than as two unequal vectors.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/WinTypes.h"

namespace sequences {

// One message reaching one procedure ("form", "A", ...). A procedure that
// records its return as well does so as "<who>/", with the message it
// returns from. An expected step without wParam matches any wParam.
struct Step {
  std::string who;
  win::UINT msg = 0;
  std::optional<win::WPARAM> wParam;
};
using Sequence = std::vector<Step>;

// The message's name ("WM_COMMAND", "WM_USER+5"), or its number in hex.
std::string MessageName(win::UINT msg);

// A step as the failure report shows it: "form WM_COMMAND wParam=0x2a".
std::string Describe(const Step& step);

// gtest predicate: the sequences are equal step for step.
::testing::AssertionResult SameSequence(const char* expectedName, const char* actualName,
                                        const Sequence& expected, const Sequence& actual);

#define EXPECT_SEQUENCE(expected, actual) EXPECT_PRED_FORMAT2(::sequences::SameSequence, expected, actual)

// Records the steps of the messages it watches (every message when it
// watches none).
class Recorder {
 public:
  Recorder() = default;
  explicit Recorder(std::initializer_list<win::UINT> watched) : watched_(watched) {}

  void Watch(std::initializer_list<win::UINT> watched) { watched_ = watched; }
  void Add(const std::string& who, win::UINT msg, win::WPARAM wParam) {
    if (watched_.empty() || watched_.count(msg) != 0) seen_.push_back({who, msg, wParam});
  }
  // What was recorded since the last Take.
  Sequence Take() {
    Sequence out;
    out.swap(seen_);
    return out;
  }

 private:
  std::set<win::UINT> watched_;
  Sequence seen_;
};

}  // namespace sequences
