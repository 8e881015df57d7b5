// The text viewer: a plain fixed-size tool window that shows one text file
// (the .TXT, .DOC and .HED files that come out of archives). It is created
// hidden, only ever hides itself, and keeps its last text while hidden.
//
// The memo's context menu holds "文字コード", the encodings the text can be
// read in: 自動 (the text decoder tells) and each encoding by hand. A choice
// applies to the text shown at once and is remembered for that text
// (TCodeMemory), so that the next time it is shown it is read the same way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/UmemoCodes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TFMemo : public vcl::TForm {
 public:
  // Loads the form data (Umemo.dfm.h).
  explicit TFMemo(vcl::TComponent* owner);
  ~TFMemo() override;

  vcl::TMemo* Memo1 = nullptr;
  vcl::TButton* BClose = nullptr;
  vcl::TPopupMenu* PMemo = nullptr;
  vcl::TMenuItem* NCode = nullptr;
  vcl::TMenuItem* NCodeAuto = nullptr;
  vcl::TMenuItem* NCodeShiftJis = nullptr;
  vcl::TMenuItem* NCodeEucJp = nullptr;
  vcl::TMenuItem* NCodeJis = nullptr;
  vcl::TMenuItem* NCodeUtf8 = nullptr;
  vcl::TMenuItem* NCodeUtf16 = nullptr;

  // Hides the viewer.
  void BCloseClick(vcl::TObject* Sender);
  // Esc released hides the viewer; other keys are left to the focused control.
  void FormKeyUp(vcl::TObject* Sender, win::WORD& Key, vcl::TShiftState Shift);
  // Checks the encoding of the text shown.
  void PMemoPopup(vcl::TObject* Sender);
  // Reads the text shown again in the encoding chosen and remembers the
  // choice for it (自動: forgets it). Without a text, nothing happens.
  void NCodeClick(vcl::TObject* Sender);

  // The file the choices are remembered in: "orvella-codes.ini" beside the
  // INI file.
  TCodeMemory& Codes() { return *codes_; }
  void SetCodeFile(const std::string& fileName) { codes_ = std::make_unique<TCodeMemory>(fileName); }
  // The encoding the text shown is read in (kAuto: as the decoder tells),
  // and the one the decoder then used.
  win::TextEncoding Chosen() const { return chosen_; }
  win::TextEncoding Used() const { return used_; }

  // The largest text file the viewer shows, measured on the file itself: 16
  // MiB, more than any readme that comes with a piece, and still loaded
  // within a few seconds.
  static constexpr std::size_t kFileLimit = 16u * 1024u * 1024u;
  // The most lines it shows: each line costs the window's text control a
  // block of its own (3 million short lines took it 7 s and 767 MB), and no
  // readme comes near this many.
  static constexpr std::size_t kLineLimit = 200000;

  // Replaces Memo1's text with the file's text (win::DecodeText), puts
  // the file's path in the caption and shows the viewer; a text read in an
  // encoding chosen by hand before is read in it again (to the front, where
  // it was, when it is already visible; restored when it is minimized).
  // Loading comes first: a file that cannot be opened raises EFOpenError
  // "ﾌｧｲﾙ %s は開けません", and a file larger than kFileLimit (or of more
  // than kLineLimit lines) raises EOutOfResources "文字列の大きさが ﾒﾓ の
  // 制限を越えました"; either way the
  // viewer keeps its text, caption and visibility.
  void ShowText(const std::string& FileName);

 private:
  win::TextEncoding EncodingOf(const vcl::TObject* item) const;
  void ShowBytes();

  std::unique_ptr<TCodeMemory> codes_;
  bool loaded_ = false;
  std::string bytes_;  // the text shown, as the file has it
  std::string key_;    // its TCodeMemory key
  win::TextEncoding chosen_ = win::TextEncoding::kAuto;
  win::TextEncoding used_ = win::TextEncoding::kUtf8;
};

extern TFMemo* FMemo;
