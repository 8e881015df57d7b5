#include "app/Uplaying.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/Umain.h"
#include "app/Uplaying.dfm.h"
#include "platform/win/Paths.h"

TFPlaying* FPlaying = nullptr;

namespace {

// The gap between the main window and this one when it is put beside it.
constexpr int kGap = 4;

bool Overlap(const win::RECT& a, const win::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const win::RECT& r, const win::RECT& screen) {
  return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom;
}

// The work area of the screen the rectangle overlaps most (the primary one
// when it overlaps none).
win::RECT ScreenOf(const win::RECT& r) {
  const std::vector<win::RECT> screens = win::GetScreenRects();
  win::RECT best = screens.front();
  long long most = -1;
  for (const win::RECT& s : screens) {
    const long long w = std::min(r.right, s.right) - std::max(r.left, s.left);
    const long long h = std::min(r.bottom, s.bottom) - std::max(r.top, s.top);
    const long long area = (w > 0 && h > 0) ? w * h : 0;
    if (area > most) {
      most = area;
      best = s;
    }
  }
  return best;
}

// The modes in the order of the main window's submenu and of PopupMode.
int ModeIndex(media::PlayMode mode) {
  for (int i = 0; i < static_cast<int>(std::size(media::kPlayModes)); ++i) {
    if (media::kPlayModes[i] == mode) return i;
  }
  return 0;
}

}  // namespace

std::string FormatPlayTime(std::int64_t Ms) {
  if (Ms < 0) return "--:--";
  const std::int64_t seconds = Ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

TFPlaying::TFPlaying(vcl::TComponent* owner) : vcl::TForm(owner) {
  vcl::ReadForm(*this, FPlayingFormData());
  // A window never shown keeps the INI as it is: its designed place is no
  // place the user gave it.
  if (!KSavePosIni1->Restored()) KSavePosIni1->SetSaveBounds(false);
  DoCreate();
}

TFPlaying::~TFPlaying() {
  DestroyHandle();
  DestroyComponents();
  if (FPlaying == this) FPlaying = nullptr;
}

void TFPlaying::ShowInfo() {
  if ((!placed_ && !KSavePosIni1->Restored()) || OverMain()) PlaceBesideMain();
  placed_ = true;
  KSavePosIni1->SetSaveBounds(true);
  Show();
}

bool TFPlaying::OverMain() const {
  if (Fmain == nullptr || !Fmain->HandleAllocated()) return false;
  const win::RECT mine = win::MakeRect(Left(), Top(), Width(), Height());
  const win::RECT main = win::MakeRect(Fmain->Left(), Fmain->Top(), Fmain->Width(), Fmain->Height());
  return Overlap(mine, main);
}

void TFPlaying::PlaceBesideMain() {
  if (Fmain == nullptr) return;
  const win::RECT main = win::MakeRect(Fmain->Left(), Fmain->Top(), Fmain->Width(), Fmain->Height());
  const win::RECT screen = ScreenOf(main);
  const int w = Width();
  const int h = Height();
  // Level with the main window where the screen allows, else as near it as
  // the screen's height lets it stand.
  const int top = std::clamp<int>(main.top, screen.top, std::max<int>(screen.top, screen.bottom - h));
  const int left = std::clamp<int>(main.left, screen.left, std::max<int>(screen.left, screen.right - w));
  const win::RECT tries[] = {
      win::MakeRect(main.right + kGap, top, w, h),     // to the right
      win::MakeRect(main.left - kGap - w, top, w, h),  // to the left
      win::MakeRect(left, main.bottom + kGap, w, h),   // below
      win::MakeRect(left, main.top - kGap - h, w, h),  // above
  };
  for (const win::RECT& r : tries) {
    if (Inside(r, screen)) {
      SetBounds(r.left, r.top, w, h);
      return;
    }
  }
  // No side has room on that screen: to the right, as far on it as it goes.
  SetBounds(std::min<int>(main.right + kGap, std::max<int>(screen.left, screen.right - w)), top, w, h);
}

void TFPlaying::FormShow(vcl::TObject* /*Sender*/) {
  Refresh();
  Timer1->SetEnabled(true);
}

void TFPlaying::FormHide(vcl::TObject* /*Sender*/) { Timer1->SetEnabled(false); }

void TFPlaying::Timer1Timer(vcl::TObject* /*Sender*/) { Refresh(); }

void TFPlaying::Refresh() {
  if (Fmain == nullptr || Fmain->mp == nullptr) return;
  ShowState(Fmain->mp->State(), Fmain->mp->Info(), Fmain->mp->FileName());
}

void TFPlaying::ShowState(const media::PlayerState& State, const media::PieceInfoPtr& Info,
                          const std::string& FileName) {
  const media::PieceInfoPtr info = Info ? Info : media::NoPieceInfo();
  const bool newPiece = State.piece != state_.piece || info != info_;
  if (newPiece) {
    info_ = info;
    knownMs_ = 0;
    std::string name = State.open ? win::ExtractFileName(FileName) : "";
    // A track asked for a port beyond B: it plays on port A, told here.
    if (State.open && info->highestPort > 1)
      name += " (ポート " + std::to_string(info->highestPort + 1) + " はポート A で再生)";
    LName->SetCaption(name);
    LTitle->SetCaption(info->title);
    lines_ = MakeLyricLines(info->lyrics);
    LBLyrics->Items()->Clear();
    for (const LyricLine& line : lines_) LBLyrics->Items()->Add(line.text);
  }
  state_ = State;
  knownMs_ = std::max<std::int64_t>(knownMs_, State.positionMs);
  // While the thumb is held, the time is where it would take the piece.
  const std::int64_t shownMs = TBSeek->Tracking() ? TBSeek->Position() : State.positionMs;
  LTime->SetCaption(FormatPlayTime(State.open ? shownMs : -1) + " / " +
                    FormatPlayTime(State.open ? State.lengthMs : -1));
  // A piece whose length is not known can be sought within what has played.
  const std::int64_t end = State.lengthMs >= 0 ? State.lengthMs : knownMs_;
  TBSeek->SetEnabled(State.open);
  if (!TBSeek->Tracking()) {
    TBSeek->SetRange(0, static_cast<int>(std::min<std::int64_t>(end, INT32_MAX)));
    TBSeek->SetPosition(static_cast<int>(std::min<std::int64_t>(State.positionMs, INT32_MAX)));
  }
  if (!TBVolume->Tracking()) {
    TBVolume->SetPosition(State.volume);
    LVolume->SetCaption("音量 " + std::to_string(State.volume) + "%");
  }
  if (Fmain != nullptr && Fmain->NPlayMode != nullptr)
    BMode->SetCaption(Fmain->NPlayMode->Items(ModeIndex(Fmain->PlayMode()))->Caption());
  const int line = CurrentLyricLine(lines_, State.positionMs * 1000);
  if (LBLyrics->ItemIndex() != line) LBLyrics->SetItemIndex(line);
}

void TFPlaying::SeekTo(std::int64_t Ms) {
  if (Fmain == nullptr || !Fmain->mp->IsOpen()) return;
  // A piece of unknown length: no further than it has played.
  const std::int64_t end = state_.lengthMs >= 0 ? state_.lengthMs : knownMs_;
  Fmain->mp->Seek(std::clamp<std::int64_t>(Ms, 0, std::max<std::int64_t>(end, 0)));
  Refresh();
}

void TFPlaying::ChangeVolume(int Percent) {
  if (Fmain == nullptr) return;
  Fmain->ChangeVolume(Percent);
  Refresh();
}

void TFPlaying::FormKeyDown(vcl::TObject* /*Sender*/, win::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Fmain == nullptr) return;
  switch (Key) {
    case win::VK_SPACE:
      if (Fmain->mp->Playing()) {
        BPauseClick(this);
      } else {
        BPlayClick(this);
      }
      break;
    case win::VK_LEFT: SeekTo(Fmain->mp->State().positionMs - kSeekStepMs); break;
    case win::VK_RIGHT: SeekTo(Fmain->mp->State().positionMs + kSeekStepMs); break;
    case win::VK_UP: ChangeVolume(Fmain->mp->Volume() + kVolumeStep); break;
    case win::VK_DOWN: ChangeVolume(Fmain->mp->Volume() - kVolumeStep); break;
    case win::VK_PRIOR: BPrevClick(this); break;
    case win::VK_NEXT: BNextClick(this); break;
    default: return;
  }
  Key = 0;  // these keys are this window's commands, not the focused control's
}

void TFPlaying::FormKeyUp(vcl::TObject* /*Sender*/, win::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == win::VK_ESCAPE) Hide();
}

void TFPlaying::BPrevClick(vcl::TObject* /*Sender*/) {
  Fmain->PlayPrevious();
  Refresh();
}

void TFPlaying::BNextClick(vcl::TObject* /*Sender*/) {
  Fmain->PlayNext();
  Refresh();
}

void TFPlaying::BPauseClick(vcl::TObject* /*Sender*/) {
  Fmain->StopPiece();
  Refresh();
}

void TFPlaying::BPlayClick(vcl::TObject* /*Sender*/) {
  Fmain->ResumePiece();
  Refresh();
}

void TFPlaying::BModeClick(vcl::TObject* /*Sender*/) {
  win::POINT below{0, BMode->Height()};
  win::ClientToScreen(BMode->Handle(), &below);
  PopupMode->Popup(below.x, below.y);
}

void TFPlaying::PopupModePopup(vcl::TObject* /*Sender*/) {
  const int chosen = ModeIndex(Fmain->PlayMode());
  for (int i = 0; i < PopupMode->Items()->Count(); ++i) {
    vcl::TMenuItem* item = PopupMode->Items()->Items(i);
    item->SetCaption(Fmain->NPlayMode->Items(i)->Caption());
    item->SetChecked(i == chosen);
  }
}

void TFPlaying::PopupModeItemClick(vcl::TObject* Sender) {
  for (int i = 0; i < PopupMode->Items()->Count(); ++i) {
    if (PopupMode->Items()->Items(i) == Sender) Fmain->SetPlayMode(media::kPlayModes[i]);
  }
  Refresh();
}

void TFPlaying::TBSeekChange(vcl::TObject* /*Sender*/) {
  if (TBSeek->Tracking()) {
    // Where the thumb would take the piece, until it is let go.
    LTime->SetCaption(FormatPlayTime(TBSeek->Position()) + " / " + FormatPlayTime(state_.lengthMs));
    return;
  }
  SeekTo(TBSeek->Position());
}

void TFPlaying::TBVolumeChange(vcl::TObject* /*Sender*/) {
  if (TBVolume->Tracking()) {
    // The volume the thumb would set, until it is let go: the setting is
    // written once, not at every step of a drag.
    LVolume->SetCaption("音量 " + std::to_string(TBVolume->Position()) + "%");
    return;
  }
  ChangeVolume(TBVolume->Position());
}

void TFPlaying::LBLyricsClick(vcl::TObject* /*Sender*/) {
  const int line = LBLyrics->ItemIndex();
  if (line < 0 || line >= static_cast<int>(lines_.size())) return;
  SeekTo(lines_[static_cast<std::size_t>(line)].micros / 1000);
}
