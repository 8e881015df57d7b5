/*
 * Loads a text file whole, turns its bytes into UTF-8 and shows the result in a form that is
 * hidden, not destroyed, when closed.
 */
#include "app/Umemo.h"

#include "app/Umemo.dfm.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/FileStream.h"
#include "platform/win/Text.h"

TFMemo* FMemo = nullptr;

TFMemo::TFMemo(vcl::TComponent* owner) : vcl::TForm(owner) {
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

void TFMemo::ShowText(const std::string& FileName) {
  std::string bytes;
  {
    // The inner block closes the file before the text is decoded and shown.
    vcl::TFileStream stream(FileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    if (stream.Size() > static_cast<std::int64_t>(kFileLimit))
      throw vcl::EOutOfResources(vcl::msg::MemoTooLarge);
    bytes = stream.ReadAll();
  }
  Memo1->SetText(DecodeText(bytes));
  SetCaption(FileName);
  Show();
}

std::string DecodeText(const std::string& bytes) {
  // UTF-8 is tried first; plain ASCII passes this test and is returned unchanged.
  if (win::IsUtf8(bytes)) {
    // The mark is three bytes long: EF BB BF 41 becomes "A".
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    return bytes;
  }
  return win::Cp932ToUtf8(bytes, win::kReplacementCharacter);
}
