#include "app/Umemo.h"

#include "app/Umemo.dfm.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/FileStream.h"
#include "platform/win/TextDecoder.h"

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
    vcl::TFileStream stream(FileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    if (stream.Size() > static_cast<std::int64_t>(kFileLimit))
      throw vcl::EOutOfResources(vcl::msg::MemoTooLarge);
    bytes = stream.ReadAll();
  }
  Memo1->SetText(win::DecodeText(bytes));
  SetCaption(FileName);
  Show();
}
