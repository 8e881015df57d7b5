// The main window's play modes: what the end of a piece starts. Only the
// natural end of a piece plays on (the end notice with
// MCI_NOTIFY_SUCCESSFUL for the piece the list or a drop opened); a stop, a
// drop, the GS reset, closing and errors end a request otherwise, or end
// another piece, and start nothing.
#include "app/Umain.h"
#include "platform/vcl/Application.h"
#include "platform/win/AppCommand.h"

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

void TFmain::AppCommand(win::WORD command, win::WPARAM argument) {
  switch (command) {
    case win::APPCOMMAND_MEDIA_NEXTTRACK: PlayNext(); break;
    case win::APPCOMMAND_MEDIA_PREVIOUSTRACK: PlayPrevious(); break;
    case win::APPCOMMAND_MEDIA_PAUSE:
      if (mp->Playing()) StopPiece();
      break;
    case win::APPCOMMAND_MEDIA_STOP:
      // Stopped, and played again from the start.
      StopPiece();
      SeekTo(0);
      break;
    case win::APPCOMMAND_SEEK: SeekTo(static_cast<std::int64_t>(argument)); break;
    case win::APPCOMMAND_VOLUME: ChangeVolume(static_cast<int>(argument)); break;
    case win::APPCOMMAND_MEDIA_PLAY:
      if (!mp->Playing()) ResumePiece();
      break;
    case win::APPCOMMAND_MEDIA_PLAY_PAUSE:
      if (mp->Playing()) {
        StopPiece();
      } else {
        ResumePiece();
      }
      break;
    case win::APPCOMMAND_PLAY_MODE:
      for (media::PlayMode mode : media::kPlayModes) {
        if (static_cast<win::WPARAM>(mode) == argument) SetPlayMode(mode);
      }
      break;
    case win::APPCOMMAND_RAISE:
      if (vcl::Application->Minimized()) vcl::Application->Restore();
      win::SetForegroundWindow(Handle());
      break;
    case win::APPCOMMAND_QUIT: Exit1Click(this); break;
    default: break;
  }
}

void TFmain::SeekTo(std::int64_t ms) {
  if (mp->IsOpen()) mp->Seek(ms);
}

media::NowPlaying TFmain::NowPlaying() const {
  media::NowPlaying now;
  if (mp == nullptr || LBfiles == nullptr) return now;  // the window is being taken apart
  now.state = mp->State();
  if (now.state.open) {
    now.info = mp->Info();
    now.path = mp->FileName();
  }
  now.mode = PlayMode();
  now.entries = LBfiles->Items()->Count();
  now.resumable = !now.state.open && restoredEntry_ >= 0 && LBfiles->ItemIndex() == restoredEntry_;
  return now;
}

namespace {

class MainWindowSource : public media::NowPlayingSource {
 public:
  media::NowPlaying Now() const override {
    return Fmain != nullptr ? Fmain->NowPlaying() : media::NowPlaying();
  }
};

}  // namespace

const media::NowPlayingSource& MainWindowNowPlaying() {
  static const MainWindowSource source;
  return source;
}
