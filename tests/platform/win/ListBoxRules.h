// The index rules of a list box as one table, run against every holder and
// view of a list box's state: the control before it has a window, the
// control with its window, the window model itself, and what the headless
// and the desktop servers show. Each entry has a tooltip: its own text until
// one is set; the rules start with a tip set on "b" and say where it goes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// One list box under test. Each call returns whether it was taken (a refused
// index changes nothing).
class ListBoxUnderTest {
 public:
  virtual ~ListBoxUnderTest() = default;
  virtual bool Insert(int index, const std::string& item) = 0;
  virtual bool Delete(int index) = 0;
  virtual bool Put(int index, const std::string& item) = 0;
  virtual bool Select(int index) = 0;
  virtual void Clear() = 0;
  virtual bool SetTip(int index, const std::string& tip) = 0;
  virtual std::vector<std::string> Items() const = 0;
  virtual std::vector<std::string> Tips() const = 0;
  virtual int Selection() const = 0;
};

// Put writes "x"; PutSame writes the entry's own text back; Tip sets the
// default tip ("") again.
enum class ListOp { Insert, Delete, Put, PutSame, Select, Clear, Tip };

struct ListBoxRule {
  const char* name;
  int selectedBefore;  // of the entries "a", "b", "c"
  ListOp op;
  int index;
  bool taken;
  std::vector<std::string> items;  // afterwards
  int selected;                    // afterwards
  std::vector<std::string> tips;   // afterwards
};

inline constexpr const char* kTipOfB = "tip of b";

inline const std::vector<ListBoxRule>& ListBoxRules() {
  using enum ListOp;
  static const std::vector<ListBoxRule> rules = {
      {"insert before the selection moves it",
       1,
       Insert,
       0,
       true,
       {"x", "a", "b", "c"},
       2,
       {"x", "a", kTipOfB, "c"}},
      {"insert at the selection moves it",
       1,
       Insert,
       1,
       true,
       {"a", "x", "b", "c"},
       2,
       {"a", "x", kTipOfB, "c"}},
      {"insert after the selection keeps it",
       1,
       Insert,
       2,
       true,
       {"a", "b", "x", "c"},
       1,
       {"a", kTipOfB, "x", "c"}},
      {"append keeps the selection", 1, Insert, 3, true, {"a", "b", "c", "x"}, 1, {"a", kTipOfB, "c", "x"}},
      {"insert with none selected", -1, Insert, 0, true, {"x", "a", "b", "c"}, -1, {"x", "a", kTipOfB, "c"}},
      {"insert past the end is refused", 1, Insert, 4, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
      {"insert before the start is refused", 1, Insert, -1, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
      {"delete before the selection moves it", 2, Delete, 0, true, {"b", "c"}, 1, {kTipOfB, "c"}},
      {"delete of the selected entry leaves none", 1, Delete, 1, true, {"a", "c"}, -1, {"a", "c"}},
      {"delete after the selection keeps it", 0, Delete, 2, true, {"a", "b"}, 0, {"a", kTipOfB}},
      {"delete past the end is refused", 1, Delete, 3, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
      {"replacing the selected entry keeps it, not its tip",
       1,
       Put,
       1,
       true,
       {"a", "x", "c"},
       1,
       {"a", "x", "c"}},
      {"replacing an entry by its own text keeps its tip",
       1,
       PutSame,
       1,
       true,
       {"a", "b", "c"},
       1,
       {"a", kTipOfB, "c"}},
      {"replacing past the end is refused", 1, Put, 3, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
      {"select the last", 0, Select, 2, true, {"a", "b", "c"}, 2, {"a", kTipOfB, "c"}},
      {"select -1 clears", 1, Select, -1, true, {"a", "b", "c"}, -1, {"a", kTipOfB, "c"}},
      {"select past the end is refused", 1, Select, 3, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
      {"select below -1 is refused", 1, Select, -2, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
      {"clear leaves none selected", 2, Clear, 0, true, {}, -1, {}},
      {"an empty tip shows the entry again", 1, Tip, 1, true, {"a", "b", "c"}, 1, {"a", "b", "c"}},
      {"a tip past the end is refused", 1, Tip, 3, false, {"a", "b", "c"}, 1, {"a", kTipOfB, "c"}},
  };
  return rules;
}

// Runs every rule on a list made by `make` (a fresh, empty list each time),
// after filling it with "a", "b", "c" and selecting `selectedBefore`.
// `settle` runs after each change (a server's pending events).
template <typename Make, typename Settle>
void RunListBoxRules(Make make, Settle settle) {
  for (const ListBoxRule& rule : ListBoxRules()) {
    SCOPED_TRACE(rule.name);
    auto list = make();
    for (const char* item : {"a", "b", "c"})
      ASSERT_TRUE(list->Insert(static_cast<int>(list->Items().size()), item));
    ASSERT_TRUE(list->Select(rule.selectedBefore));
    ASSERT_TRUE(list->SetTip(1, kTipOfB));
    settle();
    bool taken = true;
    switch (rule.op) {
      case ListOp::Insert: taken = list->Insert(rule.index, "x"); break;
      case ListOp::Delete: taken = list->Delete(rule.index); break;
      case ListOp::Put: taken = list->Put(rule.index, "x"); break;
      case ListOp::PutSame:
        taken = list->Put(rule.index, list->Items().at(static_cast<std::size_t>(rule.index)));
        break;
      case ListOp::Select: taken = list->Select(rule.index); break;
      case ListOp::Clear: list->Clear(); break;
      case ListOp::Tip: taken = list->SetTip(rule.index, ""); break;
    }
    settle();
    EXPECT_EQ(taken, rule.taken);
    EXPECT_EQ(list->Items(), rule.items);
    EXPECT_EQ(list->Selection(), rule.selected);
    EXPECT_EQ(list->Tips(), rule.tips);
  }
}

}  // namespace testing_support
