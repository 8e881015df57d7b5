// Form data of the now-playing window FPlaying: its own stored properties,
// then its components in form order. A fixed-size tool window with a client
// area of 336 x 330: the name and title lines, the seek slider with the time
// beside it, the buttons 前 次 停止 再開, the volume, the play mode (a
// button that opens PopupMode with the five modes) and the lyrics. Timer1
// runs only while the window is shown; KSavePosIni1 keeps its place under
// "FPlaying.Bounds".
#pragma once

#include "app/Uplaying.h"

// Describes the now-playing form as data: a name, a function that sets the form's own properties,
// and an ordered list of components, each with its name, the TFPlaying member that points to it
// and a function that sets it up. Local lambdas hold the settings that labels, row buttons and
// mode items share, and the entries capture them by value, so the returned data does not depend on
// this function's locals. The order matters: the form's font must be set before components copy
// it, and PopupMode must exist before the mode items join it.
inline vcl::TFormData<TFPlaying> FPlayingFormData() {
  using namespace vcl;
  // Gives the form's font as it is at the time of the call; a label that needs another font must
  // set it after this.
  auto label = [](TFPlaying& f, TLabel& c, int left, int top, int width) {
    c.SetParent(&f);
    c.SetBounds(left, top, width, 17);
    c.SetFont(f.Font());
  };
  // The buttons of one row differ in left edge, caption and handler alone. They are 48 wide and
  // placed 50 apart (8, 58, 108, 158), which leaves gaps of 2.
  auto button = [](TFPlaying& f, TButton& c, int left, const char* caption,
                   void (TFPlaying::*click)(TObject*)) {
    c.SetParent(&f);
    c.SetBounds(left, 80, 48, 25);
    c.SetCaption(caption);
    c.SetFont(f.Font());
    c.SetOnClick(Bind(&f, click));
  };
  // The captions are the main window's own, given when the menu opens.
  auto mode = [](TFPlaying& f, TMenuItem& c) {
    // Radio items show the checked one with a dot, fitting modes of which one applies at a time.
    c.SetRadioItem(true);
    // The five items share one handler, so Sender is what tells it which mode was chosen.
    c.SetOnClick(Bind(&f, &TFPlaying::PopupModeItemClick));
    // Goes through f.PopupMode, which must already point to the menu. The order of these calls is
    // the order in the menu, from PMStop to PMShuffle.
    f.PopupMode->Items()->Add(&c);
  };
  return TFormData<TFPlaying>{
      "FPlaying",
      [](TFPlaying& f) {
        f.SetBorderStyle(bsToolWindow);
        f.SetLeft(330);
        f.SetTop(420);
        // The widest rows fill this width with margins of 8 (8 + 320 + 8 = 336), and the lyrics
        // end 8 above the bottom (172 + 150 + 8 = 330). A change of size must move them too.
        f.SetClientWidth(336);
        f.SetClientHeight(330);
        f.SetCaption("再生情報");
        f.SetFont(TFont{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET});
        // The form gets keys before the focused control does, so its shortcuts work while a
        // button, a slider or the lyrics have the focus.
        f.SetKeyPreview(true);
        f.SetOnShow(Bind(&f, &TFPlaying::FormShow));
        f.SetOnHide(Bind(&f, &TFPlaying::FormHide));
        f.SetOnKeyDown(Bind(&f, &TFPlaying::FormKeyDown));
        f.SetOnKeyUp(Bind(&f, &TFPlaying::FormKeyUp));
      },
      {
          Component<TLabel>("LName", &TFPlaying::LName,
                            [label](TFPlaying& f, TLabel& c) {
                              label(f, c, 8, 8, 320);
                              // Replaces the form's font that the label helper has just set, so it
                              // has to come second.
                              c.SetFont(TFont{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET, true});
                            }),
          Component<TLabel>("LTitle", &TFPlaying::LTitle,
                            [label](TFPlaying& f, TLabel& c) { label(f, c, 8, 28, 320); }),
          Component<TTrackBar>("TBSeek", &TFPlaying::TBSeek,
                               [](TFPlaying& f, TTrackBar& c) {
                                 c.SetParent(&f);
                                 c.SetBounds(4, 48, 240, 26);
                                 // An empty range leaves the thumb a single place, 0, until the
                                 // slider is given a real range at run time.
                                 c.SetRange(0, 0);
                                 c.SetOnChange(Bind(&f, &TFPlaying::TBSeekChange));
                               }),
          Component<TLabel>("LTime", &TFPlaying::LTime,
                            [label](TFPlaying& f, TLabel& c) {
                              label(f, c, 248, 52, 80);
                              // The right edge stays at 248 + 80 = 328, in line with the name and
                              // title, however many digits the times have.
                              c.SetAlignment(taRightJustify);
                              c.SetCaption("--:-- / --:--");
                            }),
          Component<TButton>(
              "BPrev", &TFPlaying::BPrev,
              [button](TFPlaying& f, TButton& c) { button(f, c, 8, "前", &TFPlaying::BPrevClick); }),
          Component<TButton>(
              "BNext", &TFPlaying::BNext,
              [button](TFPlaying& f, TButton& c) { button(f, c, 58, "次", &TFPlaying::BNextClick); }),
          Component<TButton>(
              "BPause", &TFPlaying::BPause,
              [button](TFPlaying& f, TButton& c) { button(f, c, 108, "停止", &TFPlaying::BPauseClick); }),
          Component<TButton>(
              "BPlay", &TFPlaying::BPlay,
              [button](TFPlaying& f, TButton& c) { button(f, c, 158, "再開", &TFPlaying::BPlayClick); }),
          Component<TLabel>("LVolume", &TFPlaying::LVolume,
                            [label](TFPlaying& f, TLabel& c) {
                              label(f, c, 8, 118, 72);
                              // Must agree with the position 100 that TBVolume starts with, since
                              // no handler brings the two together during loading.
                              c.SetCaption("音量 100%");
                            }),
          Component<TTrackBar>("TBVolume", &TFPlaying::TBVolume,
                               [](TFPlaying& f, TTrackBar& c) {
                                 c.SetParent(&f);
                                 c.SetBounds(80, 114, 164, 26);
                                 // Positions are whole percent, so they need no conversion for the
                                 // caption.
                                 c.SetRange(0, 100);
                                 c.SetPosition(100);
                                 // Attached after the position is set, so that the starting value
                                 // cannot reach TBVolumeChange as if the user had moved the
                                 // slider.
                                 c.SetOnChange(Bind(&f, &TFPlaying::TBVolumeChange));
                               }),
          Component<TLabel>("LMode", &TFPlaying::LMode,
                            [label](TFPlaying& f, TLabel& c) {
                              label(f, c, 8, 148, 72);
                              c.SetCaption("再生モード");
                            }),
          Component<TButton>("BMode", &TFPlaying::BMode,
                             [](TFPlaying& f, TButton& c) {
                               // Set up by hand because the button helper fixes the row at 80 and
                               // the width at 48. No caption is given here, as the text depends on
                               // the current mode.
                               c.SetParent(&f);
                               c.SetBounds(80, 144, 140, 25);
                               c.SetFont(f.Font());
                               c.SetOnClick(Bind(&f, &TFPlaying::BModeClick));
                             }),
          Component<TPopupMenu>(
              "PopupMode", &TFPlaying::PopupMode,
              [](TFPlaying& f, TPopupMenu& c) { c.SetOnPopup(Bind(&f, &TFPlaying::PopupModePopup)); }),
          Component<TMenuItem>("PMStop", &TFPlaying::PMStop, mode),
          Component<TMenuItem>("PMContinuous", &TFPlaying::PMContinuous, mode),
          Component<TMenuItem>("PMRepeatAll", &TFPlaying::PMRepeatAll, mode),
          Component<TMenuItem>("PMRepeatOne", &TFPlaying::PMRepeatOne, mode),
          Component<TMenuItem>("PMShuffle", &TFPlaying::PMShuffle, mode),
          Component<TListBox>("LBLyrics", &TFPlaying::LBLyrics,
                              [](TFPlaying& f, TListBox& c) {
                                c.SetParent(&f);
                                c.SetBounds(8, 172, 320, 150);
                                c.SetFont(TFont{"ＭＳ Ｐゴシック", 14, win::SHIFTJIS_CHARSET});
                                // Leaves room for at most eight whole lines, 8 x 18 = 144 of the
                                // 150 available.
                                c.SetItemHeight(18);
                                c.SetOnClick(Bind(&f, &TFPlaying::LBLyricsClick));
                              }),
          Component<TTimer>("Timer1", &TFPlaying::Timer1,
                            [](TFPlaying& f, TTimer& c) {
                              // Off at loading, because the form starts hidden and a hidden window
                              // has nothing to follow.
                              c.SetEnabled(false);
                              c.SetInterval(TFPlaying::kRefreshMs);
                              c.SetOnTimer(Bind(&f, &TFPlaying::Timer1Timer));
                            }),
          Component<TKSavePosIni>("KSavePosIni1", &TFPlaying::KSavePosIni1,
                                  [](TFPlaying&, TKSavePosIni& c) { c.SetResumeIconic(false); }),
      }};
}
