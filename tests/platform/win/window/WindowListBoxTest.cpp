/*
 * Checks the list box part of the window model: selection, the version number of the entries, and
 * the shared index rules. Changes go in through the ListBox functions and are read back from the
 * model's own record or from the headless server, which must agree. An adapter class puts a real
 * list box window behind the shared rule table's interface, so the same rules run once against
 * each of the two.
 */
#include "tests/platform/win/window/WindowModelFixture.h"

namespace win_model_test {
namespace {

TEST_F(WindowModel, ListBoxSelectionRules) {
  const HWND form = MakeForm();
  const HWND list = CreateWindow(Child(WindowClass::ListBox, form, "", RECT{0, 24, 161, 73}));
  for (const char* s : {"a", "b", "c"}) ListBoxInsert(list, ListBoxCount(list), s);
  struct Row {
    int request;
    bool accepted;
    int after;
  };
  // The rows run on one list, so each starts from the selection the row before left: the refused 3
  // and -2 must still show the 1 chosen first.
  const Row rows[] = {{1, true, 1},   {3, false, 1}, {-2, false, 1},
                      {-1, true, -1}, {2, true, 2},  {0, true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    EXPECT_EQ(ListBoxSetSelection(list, row.request) != FALSE, row.accepted);
    EXPECT_EQ(ListBoxGetSelection(list), row.after);
    EXPECT_EQ(server_.Selection(list), row.after);
  }
  ListBoxSetSelection(list, 2);
  // Deleting an entry above the selection shifts it with its entry, from 2 to 1; deleting the
  // selected entry itself, below, leaves -1.
  ListBoxDelete(list, 0);
  EXPECT_EQ(server_.Selection(list), 1);
  EXPECT_EQ(server_.Items(list), (std::vector<std::string>{"b", "c"}));
  ListBoxDelete(list, 1);
  EXPECT_EQ(ListBoxGetSelection(list), -1);
}

// The entries' version is new after each change of the entries and only
// then, and no two list boxes share one.
TEST_F(WindowModel, ListBoxEntriesVersionMovesWithTheEntriesOnly) {
  const HWND form = MakeForm();
  const HWND list = CreateWindow(Child(WindowClass::ListBox, form, "", RECT{0, 24, 161, 73}));
  const HWND other = CreateWindow(Child(WindowClass::ListBox, form, "", RECT{0, 24, 161, 73}));
  // A window that is not a list box answers 0.
  EXPECT_EQ(ListBoxEntriesVersion(form), 0u);
  ListBoxInsert(list, 0, "a");
  ListBoxInsert(other, 0, "a");
  // Both lists have had the same single insert, so a plain count of changes per list would give
  // equal numbers here.
  EXPECT_NE(ListBoxEntriesVersion(list), ListBoxEntriesVersion(other));
  struct Step {
    const char* what;
    std::function<void()> change;
    bool changesEntries;
  };
  // The steps build on one another: the insert makes two entries, which gives the select its index
  // 1 and makes index 5 out of range, and the delete leaves one entry so that the clear still has
  // something to remove.
  const Step steps[] = {
      {"insert", [&] { ListBoxInsert(list, 1, "b"); }, true},
      {"select", [&] { ListBoxSetSelection(list, 1); }, false},
      {"tip", [&] { ListBoxSetTip(list, 0, "title"); }, false},
      {"put", [&] { ListBoxSetItem(list, 0, "c"); }, true},
      {"refused insert", [&] { ListBoxInsert(list, 5, "d"); }, false},
      {"delete", [&] { ListBoxDelete(list, 0); }, true},
      {"clear", [&] { ListBoxClear(list); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Read anew for each step, so a step is compared with the state just before it and not with
    // the start.
    const std::uint64_t before = ListBoxEntriesVersion(list);
    step.change();
    EXPECT_EQ(ListBoxEntriesVersion(list) != before, step.changesEntries);
  }
}

// A list box window changed through the model, read back from the model's
// record or from what the headless server shows.
class ModelList : public testing_support::ListBoxUnderTest {
 public:
  // A null view means reading from the model's record. The view is only borrowed and must outlive
  // this object, while the window is taken over and destroyed with it.
  ModelList(HWND list, const headless::HeadlessServer* view) : list_(list), view_(view) {}
  // The rules make a new list for each rule under the same form, so each window goes before the
  // next one is made.
  ~ModelList() override { DestroyWindow(list_); }
  bool Insert(int index, const std::string& item) override {
    return ListBoxInsert(list_, index, item) != FALSE;
  }
  bool Delete(int index) override { return ListBoxDelete(list_, index) != FALSE; }
  bool Put(int index, const std::string& item) override {
    return ListBoxSetItem(list_, index, item) != FALSE;
  }
  bool Select(int index) override { return ListBoxSetSelection(list_, index) != FALSE; }
  void Clear() override { ListBoxClear(list_); }
  bool SetTip(int index, const std::string& tip) override {
    return ListBoxSetTip(list_, index, tip) != FALSE;
  }
  std::vector<std::string> Tips() const override {
    std::vector<std::string> tips;
    // The count comes from the model even when the tips come from the view; entries only the
    // server had would show in Items, not here.
    for (int i = 0; i < ListBoxCount(list_); ++i)
      tips.push_back(view_ != nullptr ? view_->Tip(list_, i) : ListBoxGetTip(list_, i));
    return tips;
  }
  std::vector<std::string> Items() const override {
    if (view_ != nullptr) return view_->Items(list_);
    std::vector<std::string> items;
    for (int i = 0; i < ListBoxCount(list_); ++i) items.push_back(ListBoxGetItem(list_, i));
    return items;
  }
  // Both sources use -1 for no selection, so the rule table's values fit either without
  // conversion.
  int Selection() const override {
    return view_ != nullptr ? view_->Selection(list_) : ListBoxGetSelection(list_);
  }

 private:
  HWND list_;
  const headless::HeadlessServer* view_;
};

TEST_F(WindowModel, ListBoxIndexRulesInTheRecordAndOnTheHeadlessServer) {
  const HWND form = MakeForm();
  const headless::HeadlessServer* views[] = {nullptr, &server_};
  for (const headless::HeadlessServer* view : views) {
    SCOPED_TRACE(view == nullptr ? "the record" : "the headless server");
    testing_support::RunListBoxRules(
        [&] {
          // A new window each time, since every rule expects to start from an empty list.
          return std::make_unique<ModelList>(
              CreateWindow(Child(WindowClass::ListBox, form, "", RECT{0, 24, 161, 73})), view);
        },
        [] {});
  }
}

}  // namespace
}  // namespace win_model_test
