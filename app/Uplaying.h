// The now-playing window "再生情報": what plays (the file's name and the
// title it holds), where it stands (position and length as m:ss, a seek
// slider), how loud (a volume slider), the play mode, the buttons 前, 次,
// 停止 and 再開, and the song's lyrics with the line being sung highlighted.
//
// It is a second form beside the viewer: created hidden at start-up, shown
// from the main window's popup menu, only ever hidden. It follows the player
// on a timer while it is shown (and not at all while it is hidden), reading
// TFmain::mp's State() and Info(). Its commands go through the main window's
// own entries, so a button here does exactly what the main window's does.
//
// Its place is remembered like the main window's (the position saver in the
// INI file, key "FPlaying.Bounds"). It never stands in the main window's
// way: the first time it is shown without a remembered place, and whenever
// it would be shown over the main window, it is put beside the main window.
//
// The play mode is shown on a button that opens the five modes.
//
// Keys: Space stops or resumes, Left and Right go 5 s back or forward, Up and
// Down make it louder or quieter, Page Up and Page Down open the previous or
// next entry, and Esc (released) hides the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/LyricLines.h"
#include "hooks/KSavePos.h"
#include "platform/media/PieceInfo.h"
#include "platform/media/PlayerState.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TFPlaying : public vcl::TForm {
 public:
  // Loads the form data (Uplaying.dfm.h).
  explicit TFPlaying(vcl::TComponent* owner);
  ~TFPlaying() override;

  // Components, in form order (see Uplaying.dfm.h).
  vcl::TLabel* LName = nullptr;
  vcl::TLabel* LTitle = nullptr;
  vcl::TTrackBar* TBSeek = nullptr;
  vcl::TLabel* LTime = nullptr;
  vcl::TButton* BPrev = nullptr;
  vcl::TButton* BNext = nullptr;
  vcl::TButton* BPause = nullptr;
  vcl::TButton* BPlay = nullptr;
  vcl::TLabel* LVolume = nullptr;
  vcl::TTrackBar* TBVolume = nullptr;
  vcl::TLabel* LMode = nullptr;
  vcl::TButton* BMode = nullptr;
  vcl::TPopupMenu* PopupMode = nullptr;
  vcl::TMenuItem* PMStop = nullptr;
  vcl::TMenuItem* PMContinuous = nullptr;
  vcl::TMenuItem* PMRepeatAll = nullptr;
  vcl::TMenuItem* PMRepeatOne = nullptr;
  vcl::TMenuItem* PMShuffle = nullptr;
  vcl::TListBox* LBLyrics = nullptr;
  vcl::TTimer* Timer1 = nullptr;
  TKSavePosIni* KSavePosIni1 = nullptr;

  // How often the window follows the player while it is shown.
  static constexpr unsigned kRefreshMs = 200;
  // How far Left and Right move, and how much Up and Down change the volume.
  static constexpr std::int64_t kSeekStepMs = 5000;
  static constexpr int kVolumeStep = 5;

  // Shows the window (beside the main window when it has no place of its
  // own yet, or when its place is over the main window) and brings it to the
  // front, up to date.
  void ShowInfo();

  // Shows a state of the player: what Timer1 does with mp's State() and
  // Info() and its file name.
  void ShowState(const media::PlayerState& State, const media::PieceInfoPtr& Info,
                 const std::string& FileName);

  void FormShow(vcl::TObject* Sender);
  void FormHide(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, win::WORD& Key, vcl::TShiftState Shift);
  void FormKeyUp(vcl::TObject* Sender, win::WORD& Key, vcl::TShiftState Shift);
  void Timer1Timer(vcl::TObject* Sender);
  void BPrevClick(vcl::TObject* Sender);
  void BNextClick(vcl::TObject* Sender);
  void BPauseClick(vcl::TObject* Sender);
  void BPlayClick(vcl::TObject* Sender);
  // The user moved the seek slider: while the thumb is held the time shows
  // where it would go; released, the piece goes there. The same for the
  // volume slider and the volume.
  void TBSeekChange(vcl::TObject* Sender);
  void TBVolumeChange(vcl::TObject* Sender);
  // The play mode's button opens PopupMode below it: the five modes, named
  // and checked as in the main window's "再生モード"; a choice sets the mode
  // through the main window.
  void BModeClick(vcl::TObject* Sender);
  void PopupModePopup(vcl::TObject* Sender);
  void PopupModeItemClick(vcl::TObject* Sender);
  // A lyric line chosen by the user: the piece goes to where it is sung.
  void LBLyricsClick(vcl::TObject* Sender);

 private:
  // Reads the player and shows what it says.
  void Refresh();
  // Moves the piece to `Ms` (kept within what is known of it; a piece of
  // unknown length no further than it has played).
  void SeekTo(std::int64_t Ms);
  // Sets the volume through the main window, which remembers it.
  void ChangeVolume(int Percent);
  // Puts the window beside the main window, on the main window's screen.
  void PlaceBesideMain();
  bool OverMain() const;

  media::PlayerState state_;
  media::PieceInfoPtr info_;
  std::vector<LyricLine> lines_;
  std::int64_t knownMs_ = 0;  // the furthest position seen of a piece of unknown length
  bool placed_ = false;       // shown at least once
};

extern TFPlaying* FPlaying;

// A time as the window shows it: m:ss (minutes without a bound), "--:--"
// for a time that is not known (below 0).
std::string FormatPlayTime(std::int64_t Ms);
