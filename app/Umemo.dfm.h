// Form data of the text viewer FMemo: its own stored properties, then its
// components in form order. The client area is 569 x 356; the designed
// position is not used, the viewer is centred on the screen at its first show.
#pragma once

#include "app/Umemo.h"

inline vcl::TFormData<TFMemo> FMemoFormData() {
  using namespace vcl;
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
        f.SetKeyPreview(true);
        f.SetPosition(poScreenCenter);
        f.SetOnKeyUp(Bind(&f, &TFMemo::FormKeyUp));
      },
      {
          Component<TMemo>("Memo1", &TFMemo::Memo1,
                           [](TFMemo& f, TMemo& c) {
                             c.SetParent(&f);
                             c.SetBounds(0, 0, 569, 305);
                             c.SetFont(TFont{"ＭＳ ゴシック", 13, win::SHIFTJIS_CHARSET, false, fpFixed});
                             c.SetScrollBars(ssVertical);
                             c.SetWordWrap(true);
                           }),
          Component<TButton>("BClose", &TFMemo::BClose,
                             [](TFMemo& f, TButton& c) {
                               c.SetParent(&f);
                               c.SetBounds(488, 312, 75, 25);
                               c.SetCaption("閉じる");
                               c.SetFont(f.Font());
                               c.SetOnClick(Bind(&f, &TFMemo::BCloseClick));
                             }),
      }};
}
