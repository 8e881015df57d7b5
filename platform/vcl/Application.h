// The application object: the program's title, its forms, the message loop,
// its own hidden window, message boxes and the standard error report.
//
// The standard error report (HandleException) shows a message box with an
// error icon and an OK button, titled with the application's title, whose text
// is the exception's message with a "." added when the message's last byte
// sorts after "." (so a message ending in "." or a lower character is shown
// unchanged, and one ending in a letter or a Japanese character gets a ".").
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/vcl/Component.h"
#include "platform/vcl/Exception.h"
#include "platform/win/Window.h"

namespace vcl {

class TCustomForm;

using TExceptionEvent = std::function<void(TObject* sender, const Exception& e)>;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Makes the application's hidden window.
  void Initialize();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Creates a form owned by the application and stores it in `reference`.
  // The first form created is the main form (its window is made at once).
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    if (mainForm_ == nullptr) SetMainForm(form);
  }
  TCustomForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until Terminate.
  void Run();
  // Asks the loop to end (it ends once the messages queued before have run).
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Runs every queued message, then returns.
  void ProcessMessages();
  // Waits for one message and runs it.
  void HandleMessage();

  // The application's own hidden window. It is minimized while the main
  // form is minimized.
  win::HWND Handle();
  void Minimize();
  void Restore();
  bool Minimized();

  // The executable's full path.
  std::string ExeName() const;

  int MessageBox(const std::string& text, const std::string& caption, win::UINT flags = win::MB_OK);

  // The standard error report for the exception being handled; call it in a
  // catch block. OnException, when assigned, replaces the box.
  void HandleException(TObject* sender);
  void ShowException(const std::string& message);
  // True the first time it is asked about `text` in this run: a failure that
  // comes back at every attempt (a settings file that cannot be written) is
  // shown once and only logged afterwards. ResetReported forgets them all.
  bool ReportOnce(const std::string& text) { return reported_.insert(text).second; }
  void ResetReported() { reported_.clear(); }
  const TExceptionEvent& OnException() const { return onException_; }
  void SetOnException(TExceptionEvent e) { onException_ = std::move(e); }

  // Frees every form (the last created first): their windows are destroyed,
  // so what their hooks do at WM_DESTROY happens here. Called at the end of
  // the program.
  void DestroyForms() {
    DestroyComponents();
    mainForm_ = nullptr;  // freed without a removal notice
  }

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void SetMainForm(TCustomForm* form);
  void WndProc(win::TMessage& message);
  bool ProcessMessage();

  std::string title_;
  TCustomForm* mainForm_ = nullptr;
  win::HWND handle_ = 0;
  bool terminated_ = false;
  TExceptionEvent onException_;
  std::set<std::string> reported_;
};

// The text the standard error report shows for a message.
std::string ErrorReportText(const std::string& message);

extern TApplication* Application;

}  // namespace vcl
