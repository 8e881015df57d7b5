// The text viewer: a plain fixed-size tool window that shows one text file
// (the .TXT, .DOC and .HED files that come out of archives). It is created
// hidden, only ever hides itself, and keeps its last text while hidden.
#pragma once

#include <cstddef>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TFMemo : public vcl::TForm {
 public:
  // Loads the form data (Umemo.dfm.h).
  explicit TFMemo(vcl::TComponent* owner);
  ~TFMemo() override;

  vcl::TMemo* Memo1 = nullptr;
  vcl::TButton* BClose = nullptr;

  // Hides the viewer.
  void BCloseClick(vcl::TObject* Sender);
  // Esc released hides the viewer; other keys are left to the focused control.
  void FormKeyUp(vcl::TObject* Sender, win::WORD& Key, vcl::TShiftState Shift);

  // The largest text file the viewer shows, measured on the file itself: 16
  // MiB, more than any readme that comes with a piece, and still loaded
  // within a few seconds.
  static constexpr std::size_t kFileLimit = 16u * 1024u * 1024u;

  // Replaces Memo1's text with the file's text (win::DecodeText), puts
  // the file's path in the caption and shows the viewer (to the front, where
  // it was, when it is already visible; restored when it is minimized).
  // Loading comes first: a file that cannot be opened raises EFOpenError
  // "ﾌｧｲﾙ %s は開けません", and a file larger than kFileLimit raises
  // EOutOfResources "文字列の大きさが ﾒﾓ の制限を越えました"; either way the
  // viewer keeps its text, caption and visibility.
  void ShowText(const std::string& FileName);
};

extern TFMemo* FMemo;
