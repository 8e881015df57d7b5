/*
 * Loads a text file into a memo, decodes it and lets the user switch its encoding. ShowText checks
 * and decodes first, then stores the raw bytes, their key and the encoding. NCodeClick works from
 * those stored bytes and does not open the file again, and PMemoPopup marks the menu from the same
 * state. Closing only hides the window, so the stored text outlasts it.
 */
#include "app/Umemo.h"

#include "app/Umemo.dfm.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/FileStream.h"
#include "platform/win/AppFolders.h"
#include "platform/win/Paths.h"
#include "platform/win/TextDecoder.h"

TFMemo* FMemo = nullptr;

TFMemo::TFMemo(vcl::TComponent* owner)
    : vcl::TForm(owner),
      codes_(std::make_unique<TCodeMemory>(win::ExtractFilePath(win::SettingsFile()) + "orvella-codes.ini")) {
  vcl::ReadForm(*this, FMemoFormData());
  DoCreate();
}

TFMemo::~TFMemo() {
  DestroyHandle();
  DestroyComponents();
}

void TFMemo::BCloseClick(vcl::TObject* /*Sender*/) { Hide(); }

void TFMemo::FormKeyUp(vcl::TObject* /*Sender*/, win::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == win::VK_ESCAPE) Hide();
}

namespace {

// Lines as the text control counts them: each LF, CR LF or lone CR ends one.
std::size_t LineCount(const std::string& text) {
  // Starts at 1, so an empty text has one line. In "a\r\nb" the CR is skipped and the LF counts,
  // which gives 2.
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  }
  return lines;
}

}  // namespace

void TFMemo::ShowText(const std::string& FileName) {
  std::string bytes;
  {
    vcl::TFileStream stream(FileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    if (stream.Size() > static_cast<std::int64_t>(kFileLimit))
      throw vcl::EOutOfResources(vcl::msg::MemoTooLarge);
    bytes = stream.ReadAll();
  }
  // Results stay in locals until the line limit is passed, so a raise leaves the members
  // describing the text still in the memo.
  const std::string key = TCodeMemory::KeyOf(bytes);
  const win::TextEncoding chosen = codes_->Find(key);
  const win::DecodedText text = win::DecodeTextAs(win::TextBody(bytes), chosen);
  if (LineCount(text.text) > kLineLimit) throw vcl::EOutOfResources(vcl::msg::MemoTooLarge);
  Memo1->SetText(text.text);
  bytes_ = std::move(bytes);
  key_ = key;
  chosen_ = chosen;
  used_ = text.encoding;
  loaded_ = true;
  SetCaption(FileName);
  Show();
}

win::TextEncoding TFMemo::EncodingOf(const vcl::TObject* item) const {
  if (item == NCodeShiftJis) return win::TextEncoding::kShiftJis;
  if (item == NCodeEucJp) return win::TextEncoding::kEucJp;
  if (item == NCodeJis) return win::TextEncoding::kJis;
  if (item == NCodeUtf8) return win::TextEncoding::kUtf8;
  if (item == NCodeUtf16) return win::TextEncoding::kUtf16;
  return win::TextEncoding::kAuto;
}

void TFMemo::PMemoPopup(vcl::TObject* /*Sender*/) {
  for (int i = 0; i < NCode->Count(); ++i) {
    vcl::TMenuItem* item = NCode->Items(i);
    // Compares with chosen_, not used_: 自動 stays checked whichever encoding the decoder picked.
    item->SetChecked(EncodingOf(item) == chosen_);
    item->SetEnabled(loaded_);
  }
}

void TFMemo::NCodeClick(vcl::TObject* Sender) {
  if (!loaded_) return;
  chosen_ = EncodingOf(Sender);
  // Decodes the raw bytes, since the memo's text has already been converted once.
  const win::DecodedText text = win::DecodeTextAs(win::TextBody(bytes_), chosen_);
  Memo1->SetText(text.text);
  used_ = text.encoding;
  // Comes last: if this write raises, the memo already shows the new encoding.
  codes_->Remember(key_, chosen_);
}
