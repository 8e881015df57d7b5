#include "hooks/KSavePos.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "platform/vcl/Application.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/Strings.h"
#include "platform/win/AppFolders.h"

namespace {

constexpr const char* kSection = "Bounds";

// A signed 32-bit decimal integer, with an optional sign and nothing else.
bool ParseInt(const std::string& text, win::LONG& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return false;
  }
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return false;
  value = v;
  return true;
}

}  // namespace

// The attached form, or the owner as a form before attaching. (The attached
// form is used as it is: at WM_DESTROY the form may be in its destructor,
// where it no longer casts to TForm.)
vcl::TForm* TKSaveFormPos::OwnerForm() { return Form() != nullptr ? Form() : vcl::As<vcl::TForm>(Owner()); }

TKSaveFormPos::TKSaveFormPos(vcl::TComponent* AOwner) : TKCustomSubWnd(AOwner) {}

void TKSaveFormPos::Loaded() {
  SetForm(vcl::As<vcl::TForm>(Owner()));
  if (!InState(vcl::csDesigning) && FSaveBounds) RestorePosition();
  TKCustomSubWnd::Loaded();
}

void TKSaveFormPos::SubWndProc(win::TMessage& Message) {
  if (Message.Msg == win::WM_DESTROY && FSaveBounds) {
    try {
      SavePosition();
    } catch (const std::exception& e) {
      // Every failure is logged; the box comes once per run for each text,
      // as a file that cannot be written fails again at every save.
      std::fprintf(stderr, "orvella: %s\n", e.what());
      if (vcl::Application->ReportOnce(e.what())) DeferException();
    } catch (...) {
      std::fprintf(stderr, "orvella: the window placement could not be saved\n");
      DeferException();
    }
  }
  TKCustomSubWnd::SubWndProc(Message);
}

void TKSaveFormPos::SavePosition() {
  vcl::TForm* F = OwnerForm();
  if (F == nullptr) return;
  // During WM_DESTROY this is the window being destroyed.
  const win::HWND wnd = MessageWnd() != 0 ? MessageWnd() : F->Handle();
  win::WINDOWPLACEMENT wp;
  wp.length = 44;
  win::GetWindowPlacement(wnd, &wp);
  int State = 0;
  if (wp.showCmd == static_cast<win::UINT>(win::SW_SHOWMAXIMIZED)) State = 2;
  // A minimized main form is the application's window being iconic.
  const bool iconic =
      F == vcl::Application->MainForm() ? win::IsIconic(vcl::Application->Handle()) : win::IsIconic(wnd);
  if (iconic) State = 1;
  char text[160];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d,%d", State, wp.ptMinPosition.x,
                wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y, wp.rcNormalPosition.left,
                wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
  WriteBounds(text);
}

void TKSaveFormPos::RestorePosition() {
  std::string Text;
  ReadBounds(Text);
  vcl::TStringList Items;
  Items.SetCommaText(Text);
  if (Items.Count() != 9) return;
  vcl::TForm* F = OwnerForm();
  if (F == nullptr) return;
  const win::HWND wnd = F->Handle();
  win::WINDOWPLACEMENT wp;
  wp.length = 44;
  win::GetWindowPlacement(wnd, &wp);
  wp.flags = win::WPF_SETMINPOSITION;

  win::LONG State = 0;
  if (!ParseInt(Items[0], State)) {
    State = static_cast<win::LONG>(F->WindowState());
  } else if (State < 0 || State > 2) {
    State = 0;
  }
  if (FResumeIconic || State != 1) F->SetWindowState(static_cast<vcl::TWindowState>(State));
  if (InState(vcl::csLoading)) wp.showCmd = win::SW_HIDE;

  win::LONG* fields[8] = {&wp.ptMinPosition.x,        &wp.ptMinPosition.y,        &wp.ptMaxPosition.x,
                          &wp.ptMaxPosition.y,        &wp.rcNormalPosition.left,  &wp.rcNormalPosition.top,
                          &wp.rcNormalPosition.right, &wp.rcNormalPosition.bottom};
  for (int i = 0; i < 8; ++i) ParseInt(Items[i + 1], *fields[i]);
  // A stored frame that no screen could show (a screen since removed, a hand
  // edit, a crash) would leave a window the user cannot reach: it is cut to
  // the desktop's size and moved onto the nearest screen.
  const win::RECT insets =
      win::FrameInsets(static_cast<win::DWORD>(win::GetWindowLong(wnd, win::GWL_STYLE)),
                       static_cast<win::DWORD>(win::GetWindowLong(wnd, win::GWL_EXSTYLE)));
  wp.rcNormalPosition = win::FitOnScreens(wp.rcNormalPosition, insets.top);
  win::SetWindowPlacement(wnd, &wp);
  FRestored = true;
}

std::string TKSavePosIni::IniFileName() { return win::SettingsFile(); }

std::string TKSavePosIni::Key() { return OwnerForm()->Name() + ".Bounds"; }

void TKSavePosIni::WriteBounds(const std::string& Value) {
  vcl::TIniFile ini(IniFileName());
  ini.WriteString(kSection, Key(), Value);
}

void TKSavePosIni::ReadBounds(std::string& Value) {
  const vcl::TIniFile ini(IniFileName());
  Value = ini.ReadString(kSection, Key(), "");
}
