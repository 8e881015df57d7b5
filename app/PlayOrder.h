// The order in which the play list plays on: which entry follows the natural
// end of a piece in each play mode, the shuffled order of a pass, and where
// "次" and "前" go along it. It knows the list's entries and which of them
// are pieces (MIDI, Recomposer songs, WAV); texts and archives are passed
// over. Entries that could not be opened are passed over too, until the list
// changes or the entry opens for the user.
//
// A plain class of the system, without windows, so that its decisions are
// tested alone; the main window asks it and opens what it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/media/PlayMode.h"

namespace app {

class PlayOrder {
 public:
  // `seed` chooses the shuffled orders (tests give a fixed one).
  explicit PlayOrder(std::uint32_t seed = std::random_device{}());

  media::PlayMode Mode() const { return mode_; }
  // A new mode takes effect at the next end; a switch to shuffle starts a
  // new pass from the entry that plays.
  void SetMode(media::PlayMode mode);

  // The list as it is now. The same entries as before keep what is known of
  // them; any other list forgets the failures and the shuffled order.
  void SetList(const std::vector<std::string>& entries,
               const std::function<bool(const std::string&)>& isPiece);
  // Forgets the list: the next SetList starts afresh (a new drop, even of
  // the same entries).
  void Forget() { SetList({}, {}); }
  int Count() const { return static_cast<int>(entries_.size()); }
  bool IsPiece(int index) const;
  bool HasFailed(int index) const;

  // Entry `index` started to play (chosen by the user, a drop or playing on):
  // no longer failed; in the shuffled order it is the current one, just
  // after the entry that played before.
  void Started(int index);
  // Entry `index` could not be opened: passed over from now on.
  void Failed(int index);

  // The entry to play after the natural end of entry `index`, or -1 when
  // playing on stops there. Asked after entry `index` failed to open, the
  // answer passes it over (and is -1 when every piece has failed).
  int AfterEnd(int index);
  // Shuffle: the entries "次" and "前" open from the entry `index` that
  // plays (-1: none): the next along the order (a new pass after its end),
  // the one before (at the start of the pass the entry itself); -1 when no
  // piece is left.
  int Next(int index);
  int Previous(int index);

  // The shuffled order of the current pass (for tests).
  const std::vector<int>& Pass() const { return order_; }

 private:
  bool Playable(int index) const { return IsPiece(index) && !HasFailed(index); }
  // A new random order of the playable entries, not starting with `avoid`
  // when another entry can start it.
  void NewPass(int avoid);
  // Makes `index` the current entry of the shuffled order.
  void Place(int index);

  media::PlayMode mode_ = media::PlayMode::kStop;
  std::vector<std::string> entries_;
  std::vector<bool> pieces_;
  std::vector<bool> failed_;
  std::vector<int> order_;  // the pass: entries in the order they play
  int pos_ = -1;            // the current entry's place in order_
  std::mt19937 random_;
};

}  // namespace app
