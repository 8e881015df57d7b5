// The main window's play modes: what the end of a piece starts. Only the
// natural end of a piece plays on (the end notice with
// MCI_NOTIFY_SUCCESSFUL for the piece the list or a drop opened); a stop, a
// drop, the GS reset, closing and errors end a request otherwise, or end
// another piece, and start nothing.
#include "app/Umain.h"
#include "platform/vcl/Application.h"

void TFmain::mpNotify(vcl::TObject* /*Sender*/) {
  if (Resetting != 0) {
    SetCaption("リセット完了");
    Resetting = 0;
    return;
  }
  if (mp->NotifyValue() == vcl::nvSuccessful) PlayOn(mp->NotifyPiece());
}

void TFmain::PlayOn(unsigned piece) {
  if (piece == 0 || piece != mp->State().piece) return;  // a late notice of a piece replaced since
  if (piece == dropPiece_) {
    // A single dropped file is a list of its own: played again by the
    // modes that repeat, from its start.
    const media::PlayMode mode = PlayMode();
    if (mode == media::PlayMode::kRepeatAll || mode == media::PlayMode::kRepeatOne ||
        mode == media::PlayMode::kShuffle) {
      mp->Play();
    }
    return;
  }
  if (piece != listPiece_) return;
  const unsigned turn = actions_;
  int next = Order().AfterEnd(listEntry_);
  while (next >= 0) {
    try {
      OpenListEntry(next);
      return;
    } catch (...) {
      // Told once; OpenListEntry marked it, so the order passes it over.
      vcl::Application->HandleException(this);
    }
    // The user acted while the error was shown: that wins.
    if (actions_ != turn) return;
    next = Order().AfterEnd(next);
  }
}
