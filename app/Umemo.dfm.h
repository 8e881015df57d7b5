// Form data of the text viewer FMemo: its own stored properties, then its
// components in form order: the memo, the close button, and the memo's
// context menu with the encodings. The client area is 569 x 356; the designed
// position is not used, the viewer is centred on the screen at its first show.
#pragma once

#include "app/Umemo.h"

// Builds the table that ReadForm applies to a new TFMemo. The order of the entries matters: PMemo
// uses f.Memo1, NCode uses f.PMemo and the encoding items use f.NCode, so each of these pointers
// must have been set by an earlier entry.
inline vcl::TFormData<TFMemo> FMemoFormData() {
  using namespace vcl;
  // Shared by the encoding items. They all go to one handler, which tells them apart by Sender, so
  // a new encoding needs an item here and a case in EncodingOf; without the case it would act as
  // 自動.
  auto code = [](TFMemo& f, TMenuItem& c, const char* caption) {
    c.SetCaption(caption);
    // No check mark is set here: PMemoPopup sets them each time the menu opens.
    c.SetRadioItem(true);
    c.SetOnClick(Bind(&f, &TFMemo::NCodeClick));
    f.NCode->Add(&c);
  };
  return TFormData<TFMemo>{
      "FMemo",
      [](TFMemo& f) {
        f.SetBorderStyle(bsToolWindow);
        f.SetLeft(200);
        f.SetTop(107);
        f.SetClientWidth(569);
        f.SetClientHeight(356);
        f.SetCaption("FMemo");
        f.SetFont(TFont{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET});
        // The form sees keys before the focused control does, so Esc reaches FormKeyUp while the
        // memo has the focus.
        f.SetKeyPreview(true);
        f.SetPosition(poScreenCenter);
        f.SetOnKeyUp(Bind(&f, &TFMemo::FormKeyUp));
      },
      {
          Component<TMemo>("Memo1", &TFMemo::Memo1,
                           [](TFMemo& f, TMemo& c) {
                             c.SetParent(&f);
                             // Takes the full width and leaves 356 - 305 = 51 pixels below for the
                             // button.
                             c.SetBounds(0, 0, 569, 305);
                             // Fixed pitch keeps columns made with spaces in line.
                             c.SetFont(TFont{"ＭＳ ゴシック", 13, win::SHIFTJIS_CHARSET, false, fpFixed});
                             // No horizontal bar is needed, as long lines wrap.
                             c.SetScrollBars(ssVertical);
                             c.SetWordWrap(true);
                           }),
          Component<TButton>("BClose", &TFMemo::BClose,
                             [](TFMemo& f, TButton& c) {
                               c.SetParent(&f);
                               // Ends at 488 + 75 = 563 across and 312 + 25 = 337 down, inside the
                               // client area.
                               c.SetBounds(488, 312, 75, 25);
                               c.SetCaption("閉じる");
                               // Reads the form's font, so the form's own properties have to be
                               // applied before this.
                               c.SetFont(f.Font());
                               c.SetOnClick(Bind(&f, &TFMemo::BCloseClick));
                             }),
          Component<TPopupMenu>("PMemo", &TFMemo::PMemo,
                                [](TFMemo& f, TPopupMenu& c) {
                                  c.SetOnPopup(Bind(&f, &TFMemo::PMemoPopup));
                                  f.Memo1->SetPopupMenu(&c);
                                }),
          Component<TMenuItem>("NCode", &TFMemo::NCode,
                               [](TFMemo& f, TMenuItem& c) {
                                 c.SetCaption("文字コード");
                                 f.PMemo->Items()->Add(&c);
                               }),
          Component<TMenuItem>("NCodeAuto", &TFMemo::NCodeAuto,
                               [code](TFMemo& f, TMenuItem& c) { code(f, c, "自動"); }),
          Component<TMenuItem>("NCodeShiftJis", &TFMemo::NCodeShiftJis,
                               [code](TFMemo& f, TMenuItem& c) { code(f, c, "Shift_JIS"); }),
          Component<TMenuItem>("NCodeEucJp", &TFMemo::NCodeEucJp,
                               [code](TFMemo& f, TMenuItem& c) { code(f, c, "EUC-JP"); }),
          Component<TMenuItem>("NCodeJis", &TFMemo::NCodeJis,
                               [code](TFMemo& f, TMenuItem& c) { code(f, c, "JIS"); }),
          Component<TMenuItem>("NCodeUtf8", &TFMemo::NCodeUtf8,
                               [code](TFMemo& f, TMenuItem& c) { code(f, c, "UTF-8"); }),
          Component<TMenuItem>("NCodeUtf16", &TFMemo::NCodeUtf16,
                               [code](TFMemo& f, TMenuItem& c) { code(f, c, "UTF-16"); }),
      }};
}
