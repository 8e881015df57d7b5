// The play order alone: what follows the end of an entry in each mode,
// failures passed over, and the shuffled passes with "次" and "前".
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/PlayOrder.h"

namespace {

using app::PlayOrder;
using media::PlayMode;

bool IsPiece(const std::string& entry) { return entry.ends_with(".mid") || entry.ends_with(".rcp"); }

// Entries 0, 2, 3 and 5 are pieces; 1 is a text, 4 an archive.
const std::vector<std::string> kList = {"a.mid", "read.txt", "b.rcp", "c.mid", "more.zip", "d.mid"};

PlayOrder Order(PlayMode mode, const std::vector<std::string>& list = kList) {
  PlayOrder order(7);
  order.SetMode(mode);
  order.SetList(list, IsPiece);
  return order;
}

TEST(PlayOrder, WhatFollowsTheEndOfAnEntryInEachMode) {
  struct Row {
    PlayMode mode;
    int ended;
    int next;
  };
  const Row rows[] = {
      {PlayMode::kStop, 0, -1},       {PlayMode::kStop, 5, -1},
      {PlayMode::kContinuous, 0, 2},                                 // the text is passed over
      {PlayMode::kContinuous, 3, 5},                                 // so is the archive
      {PlayMode::kContinuous, 5, -1},                                // after the last: stop
      {PlayMode::kRepeatAll, 3, 5},   {PlayMode::kRepeatAll, 5, 0},  // from the top again
      {PlayMode::kRepeatOne, 2, 2},   {PlayMode::kRepeatOne, 5, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(media::PlayModeName(row.mode)) + " after " + std::to_string(row.ended));
    PlayOrder order = Order(row.mode);
    order.Started(row.ended);
    EXPECT_EQ(order.AfterEnd(row.ended), row.next);
  }
}

TEST(PlayOrder, AListOfOnePieceStopsOnlyWhereTheModeStops) {
  const std::vector<std::string> one = {"read.txt", "only.mid"};
  const std::pair<PlayMode, int> rows[] = {{PlayMode::kStop, -1},
                                           {PlayMode::kContinuous, -1},
                                           {PlayMode::kRepeatAll, 1},
                                           {PlayMode::kRepeatOne, 1},
                                           {PlayMode::kShuffle, 1}};
  for (const auto& [mode, next] : rows) {
    SCOPED_TRACE(std::string(media::PlayModeName(mode)));
    PlayOrder order = Order(mode, one);
    order.Started(1);
    EXPECT_EQ(order.AfterEnd(1), next);
    EXPECT_EQ(order.AfterEnd(1), next);  // and again, pass after pass
  }
}

TEST(PlayOrder, FailedEntriesArePassedOverUntilAllHaveFailed) {
  PlayOrder order = Order(PlayMode::kRepeatAll);
  order.Started(0);
  order.Failed(2);
  EXPECT_EQ(order.AfterEnd(0), 3);
  order.Failed(3);
  order.Failed(5);
  EXPECT_EQ(order.AfterEnd(0), 0);  // only the piece that plays is left
  // That one fails too when it is opened again: nothing is left.
  order.Failed(0);
  EXPECT_EQ(order.AfterEnd(0), -1);
  order.SetMode(PlayMode::kRepeatOne);
  EXPECT_EQ(order.AfterEnd(0), -1);

  // An entry that opens for the user plays on again.
  order.SetMode(PlayMode::kContinuous);
  order.Started(3);
  EXPECT_FALSE(order.HasFailed(3));
  EXPECT_EQ(order.AfterEnd(0), 3);
  EXPECT_EQ(order.AfterEnd(3), -1);

  // The same list again keeps the failures; another list forgets them.
  order.SetList(kList, IsPiece);
  EXPECT_TRUE(order.HasFailed(5));
  std::vector<std::string> other = kList;
  other.push_back("e.mid");
  order.SetList(other, IsPiece);
  EXPECT_FALSE(order.HasFailed(5));
  EXPECT_EQ(order.AfterEnd(0), 2);
}

TEST(PlayOrder, ShufflePlaysEveryPieceOncePerPassInANewOrder) {
  std::vector<std::string> list;
  for (int i = 0; i < 12; ++i) list.push_back("p" + std::to_string(i) + ".mid");
  list.insert(list.begin() + 4, "notes.txt");
  PlayOrder order = Order(PlayMode::kShuffle, list);
  order.Started(0);
  std::vector<std::vector<int>> passes(1, {0});
  int current = 0;
  while (passes.size() < 5) {
    current = order.AfterEnd(current);
    ASSERT_GE(current, 0);
    if (passes.back().size() == 12) {
      // A new pass never starts with the piece that ended the last one.
      EXPECT_NE(current, passes.back().back());
      passes.emplace_back();
    }
    passes.back().push_back(current);
  }
  std::set<std::vector<int>> orders;
  for (std::size_t p = 0; p + 1 < passes.size(); ++p) {
    std::vector<int> sorted = passes[p];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12})) << "pass " << p;
    orders.insert(passes[p]);
  }
  EXPECT_EQ(orders.size(), passes.size() - 1);  // no pass repeats another's order
}

TEST(PlayOrder, ShuffleNextAndPreviousWalkTheSameOrder) {
  PlayOrder order = Order(PlayMode::kShuffle);
  order.Started(3);
  std::vector<int> forward = {3};
  for (int i = 0; i < 3; ++i) forward.push_back(order.Next(forward.back()));
  std::vector<int> sorted = forward;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 2, 3, 5}));
  // Back along it, and at the start of the pass the first entry stays.
  int at = forward.back();
  for (int i = 2; i >= 0; --i) {
    at = order.Previous(at);
    EXPECT_EQ(at, forward[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(order.Previous(at), forward[0]);
  // Forward again: the same order.
  EXPECT_EQ(order.Next(at), forward[1]);

  // A piece the user picks plays now and the rest of the pass follows.
  order.Started(forward[3]);
  EXPECT_EQ(order.Previous(forward[3]), forward[1]);
  EXPECT_EQ(order.Next(forward[1]), forward[3]);
  EXPECT_EQ(order.Next(forward[3]), forward[2]);
}

TEST(PlayOrder, ShufflePassesOverFailuresAndStopsWhenAllFailed) {
  PlayOrder order = Order(PlayMode::kShuffle);
  order.Started(0);
  order.Failed(2);
  order.Failed(5);
  std::set<int> seen;
  int at = 0;
  for (int i = 0; i < 10; ++i) {
    at = order.AfterEnd(at);
    seen.insert(at);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 3}));
  order.Failed(0);
  order.Failed(3);
  EXPECT_EQ(order.AfterEnd(3), -1);
  EXPECT_EQ(order.Next(-1), -1);
}

TEST(PlayOrder, ModeNamesAreTheSettingsWords) {
  for (PlayMode mode : media::kPlayModes) EXPECT_EQ(media::PlayModeFromName(media::PlayModeName(mode)), mode);
  EXPECT_EQ(media::PlayModeName(PlayMode::kRepeatAll), "RepeatAll");
  EXPECT_FALSE(media::PlayModeFromName("shuffle").has_value());
  EXPECT_FALSE(media::PlayModeFromName("").has_value());
}

}  // namespace
