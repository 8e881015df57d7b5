// Form data of the window FSaveWave: a fixed-size tool window with a client
// area of 296 x 84: the file's name, the progress bar (a track bar the user
// cannot move) with the share done beside it, and 中止.
#pragma once

#include "app/Usavewave.h"

// Describes the WAV progress window as data: the form's own properties, then its components with
// the members that point to them and the functions that set them up. The handlers bound here carry
// the whole control flow: BCancel and hiding the form ask the rendering to stop, and Timer1 moves
// the bar and notices the end. The form's font has to be set before the labels and the button copy
// it.
inline vcl::TFormData<TFSaveWave> FSaveWaveFormData() {
  using namespace vcl;
  return TFormData<TFSaveWave>{"FSaveWave",
                               [](TFSaveWave& f) {
                                 f.SetBorderStyle(bsToolWindow);
                                 f.SetLeft(330);
                                 f.SetTop(420);
                                 // The name label fills this width with margins of 8 (8 + 280 + 8
                                 // = 296).
                                 f.SetClientWidth(296);
                                 f.SetClientHeight(84);
                                 f.SetCaption("WAVで保存");
                                 f.SetFont(TFont{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET});
                                 f.SetOnHide(Bind(&f, &TFSaveWave::FormHide));
                               },
                               {
                                   Component<TLabel>("LName", &TFSaveWave::LName,
                                                     [](TFSaveWave& f, TLabel& c) {
                                                       c.SetParent(&f);
                                                       c.SetBounds(8, 8, 280, 17);
                                                       c.SetFont(f.Font());
                                                     }),
                                   Component<TTrackBar>("TBProgress", &TFSaveWave::TBProgress,
                                                        [](TFSaveWave& f, TTrackBar& c) {
                                                          c.SetParent(&f);
                                                          c.SetBounds(4, 28, 240, 26);
                                                          // Has to match kBarMax in Usavewave.cpp, to which
                                                          // Timer1Timer scales the progress; with another
                                                          // maximum, a finished rendering would not line up
                                                          // with the end of the bar.
                                                          c.SetRange(0, 1000);
                                                          // Blocks the user's input alone; Timer1Timer still
                                                          // moves the bar through SetPosition.
                                                          c.SetEnabled(false);
                                                        }),
                                   Component<TLabel>("LPercent", &TFSaveWave::LPercent,
                                                     [](TFSaveWave& f, TLabel& c) {
                                                       c.SetParent(&f);
                                                       // Ends at 248 + 40 = 288, the same right edge as the
                                                       // name above and the button below (216 + 72).
                                                       c.SetBounds(248, 32, 40, 17);
                                                       c.SetFont(f.Font());
                                                       c.SetAlignment(taRightJustify);
                                                       c.SetCaption("0%");
                                                     }),
                                   Component<TButton>("BCancel", &TFSaveWave::BCancel,
                                                      [](TFSaveWave& f, TButton& c) {
                                                        c.SetParent(&f);
                                                        c.SetBounds(216, 56, 72, 25);
                                                        c.SetCaption("中止");
                                                        c.SetFont(f.Font());
                                                        // The click does not close the window; it stays
                                                        // until a tick finds that the worker has stopped.
                                                        c.SetOnClick(Bind(&f, &TFSaveWave::BCancelClick));
                                                      }),
                                   Component<TTimer>("Timer1", &TFSaveWave::Timer1,
                                                     [](TFSaveWave& f, TTimer& c) {
                                                       // Start turns the timer on once the worker is
                                                       // launched, and Finish turns it off again.
                                                       c.SetEnabled(false);
                                                       // Also bounds the wait at the end: the window goes
                                                       // away about 100 ms at most after the outcome is
                                                       // set, if the message loop is free.
                                                       c.SetInterval(TFSaveWave::kRefreshMs);
                                                       c.SetOnTimer(Bind(&f, &TFSaveWave::Timer1Timer));
                                                     }),
                               }};
}
