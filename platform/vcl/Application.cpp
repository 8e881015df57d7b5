/*
 * Runs the program's message loop and keeps its hidden window. Run shows the main form, then takes
 * one message at a time through HandleMessage, which waits, until terminated_ is set;
 * ProcessMessages empties the queue through ProcessMessage instead. Both paths hand an exception
 * that leaves a dispatched message to HandleException, so the loop goes on after it. The hidden
 * window is made by Handle when first needed, and its minimize and restore commands come back
 * through WndProc.
 */
#include "platform/vcl/Application.h"

#include <filesystem>
#include <new>

#include "platform/vcl/Forms.h"
#include "platform/win/Context.h"
#include "platform/win/Messages.h"
#include "platform/win/Module.h"
#include "platform/win/WindowServer.h"

namespace vcl {

TApplication* Application = new TApplication();

namespace {

// At the platform's reset for tests the forms are freed and Application and
// Screen are made anew, as in a fresh process.
const bool kResetRegistered = [] {
  win::Context::Current().AddReset([] {
    // The forms go first, while Application and Screen still exist for whatever their destruction
    // runs.
    Application->DestroyForms();
    delete Application;
    Application = new TApplication();
    delete Screen;
    Screen = new TScreen();
  });
  return true;
}();

}  // namespace

std::string ErrorReportText(const std::string& message) {
  std::string text = message;
  // Compared as unsigned bytes, since a UTF-8 byte such as 0x81 would be negative where char is
  // signed and get no ".". "Failed" and "Failed:" get one, "Done!" does not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // Done here rather than left to the base destructor, where the Notification override is no
  // longer reached.
  DestroyComponents();
  if (handle_ != 0) win::DeallocateHWnd(handle_);
}

void TApplication::Initialize() { Handle(); }

win::HWND TApplication::Handle() {
  // A handle whose window has gone is replaced too. The new window takes title_, so a title set
  // before there was a window is not lost.
  if (handle_ == 0 || !win::IsWindow(handle_)) {
    handle_ = win::AllocateHWnd([this](win::TMessage& m) { WndProc(m); });
    win::SetWindowText(handle_, title_);
    win::SetApplicationWindow(handle_);
  }
  return handle_;
}

void TApplication::WndProc(win::TMessage& message) {
  if (message.Msg == win::WM_SYSCOMMAND) {
    // The low four bits are not part of the command: 0xF123 is compared as 0xF120.
    const win::WPARAM command = message.WParam & 0xFFF0;
    if (command == win::SC_RESTORE) {
      Restore();
      return;
    }
    if (command == win::SC_MINIMIZE) {
      Minimize();
      return;
    }
  }
  message.Result = win::DefWindowProc(handle_, message.Msg, message.WParam, message.LParam);
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_ != 0) win::SetWindowText(handle_, title);
}

void TApplication::SetMainForm(TCustomForm* form) {
  mainForm_ = form;
  form->HandleNeeded();
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == mainForm_) mainForm_ = nullptr;
}

void TApplication::Run() {
  Handle();
  if (mainForm_ != nullptr) mainForm_->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate() { win::PostQuitMessage(0); }

// False means that the queue was empty. A quit message returns true, and ProcessMessages then
// stops on terminated_.
bool TApplication::ProcessMessage() {
  win::MSG msg;
  if (!win::PeekMessage(&msg, true)) return false;
  if (msg.message == win::WM_QUIT) {
    terminated_ = true;
    return true;
  }
  try {
    win::DispatchMessage(msg);
  } catch (...) {
    HandleException(this);
  }
  return true;
}

void TApplication::ProcessMessages() {
  while (!terminated_ && ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  win::MSG msg;
  if (!win::GetMessage(&msg)) {
    terminated_ = true;
    return;
  }
  try {
    win::DispatchMessage(msg);
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::Minimize() {
  if (!win::IsIconic(Handle())) win::ShowWindow(handle_, win::SW_SHOWMINIMIZED);
}

void TApplication::Restore() {
  if (win::IsIconic(Handle())) {
    win::ShowWindow(handle_, win::SW_RESTORE);
    // Restoring makes the window visible, so it is hidden again at once.
    win::ShowWindow(handle_, win::SW_HIDE);
  }
}

bool TApplication::Minimized() { return win::IsIconic(Handle()) != win::FALSE; }

std::string TApplication::ExeName() const { return win::GetModuleFileName(nullptr); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, win::UINT flags) {
  win::HWND owner = 0;
  if (mainForm_ != nullptr && mainForm_->HandleAllocated()) owner = mainForm_->Handle();
  return win::MessageBox(owner, text, caption, flags);
}

void TApplication::ShowException(const std::string& message) {
  MessageBox(ErrorReportText(message), title_, win::MB_OK | win::MB_ICONERROR);
}

void TApplication::HandleException(TObject* sender) {
  // Null outside a catch block, where there is nothing to rethrow.
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    // Rethrown to sort it by type. The handlers for bad_alloc and filesystem_error must stand
    // before std::exception, their base. Only an Exception reaches onException_; the others are
    // shown in the box even when it is assigned.
    std::rethrow_exception(current);
  } catch (const Exception& e) {
    if (onException_) {
      onException_(sender, e);
    } else {
      ShowException(e.Message());
    }
  } catch (const std::bad_alloc&) {
    ShowException(msg::OutOfMemory);
  } catch (const std::filesystem::filesystem_error& e) {
    // What happened in Japanese; the library's own text only below it.
    ShowException(std::string(msg::FileSystemError) + "\n" + e.what());
  } catch (const std::exception& e) {
    ShowException(std::string(msg::UnknownError) + "\n" + e.what());
  } catch (...) {
    ShowException(msg::UnknownError);
  }
}

}  // namespace vcl
