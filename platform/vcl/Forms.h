// Forms, the screen, and form data.
//
// A form is a top-level windowed control. Its style (always on top or not)
// and border are fixed when its window is made, so changing either re-creates
// the window (destroy, then create: a new handle with the class procedure
// only). The new window gets the old one's placement: its restored rectangle,
// its minimized and maximized positions and its window state. A form with Position poScreenCenter is centred
// on the screen the first time it is shown (never left of or above the screen's origin) and stays where it
// was afterwards. With KeyPreview the form sees every key before the focused control.
//
// Form data. Each form's data is a declarative table in a file of its own
// (app/Umain.dfm.h, app/Umemo.dfm.h): the form's own stored properties, then
// one entry per component in form order, each naming the component, the
// class it is made of, the field of the form that refers to it, and its
// stored properties and events. ReadForm loads it the way the class library
// loads a form:
//   1. the form enters csLoading | csReading and its own properties are set;
//   2. each component, in form order, is created with the form as owner, gets
//      its name, enters csLoading | csReading, and has its properties set
//      (setters run while loading, so a component may act on them at once);
//   3. csReading ends on all of them;
//   4. Loaded is called on the form, then on each component in form order.
// The form's constructor then calls DoCreate, which raises OnCreate.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

enum class TFormStyle { fsNormal, fsStayOnTop };
using enum TFormStyle;
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;
enum class TPosition { poDesigned, poScreenCenter };
using enum TPosition;

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }

  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  bool Showing() const override { return visible_; }
  void SetVisible(bool visible) override;
  void SetBounds(int left, int top, int width, int height) override;
  // Shows the form and brings it to the front; a visible form that is
  // minimized is restored.
  void Show();
  void Hide() { SetVisible(false); }
  // The main form's Close ends the program; any other form hides.
  void Close();

  const TNotifyEvent& OnCreate() const { return onCreate_; }
  void SetOnCreate(TNotifyEvent e) { onCreate_ = std::move(e); }
  const TNotifyEvent& OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(TNotifyEvent e) { onDestroy_ = std::move(e); }
  const TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(TNotifyEvent e) { onShow_ = std::move(e); }
  const TNotifyEvent& OnHide() const { return onHide_; }
  void SetOnHide(TNotifyEvent e) { onHide_ = std::move(e); }

  // Raises OnCreate; a form's constructor calls it once its data is loaded.
  // An exception from the handler goes to the standard error report.
  void DoCreate();

  // Key preview entry points (used by the form's controls).
  using TWinControl::DoKeyDown;
  using TWinControl::DoKeyUp;

 protected:
  void CreateParams(win::CreateParams& params) override;
  void CreateWnd() override;
  void DestroyHandle() override;
  void WndProc(win::TMessage& message) override;

 private:
  int ShowCommand() const;

  // The placement of the window last destroyed, for the next one.
  std::optional<win::WINDOWPLACEMENT> keptPlacement_;

  TFormStyle formStyle_ = fsNormal;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  bool keyPreview_ = false;
  bool destroyed_ = false;
  TNotifyEvent onCreate_;
  TNotifyEvent onDestroy_;
  TNotifyEvent onShow_;
  TNotifyEvent onHide_;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The screen: its size and the forms on it.
class TScreen : public TComponent {
 public:
  TScreen() : TComponent(nullptr) {}
  int Width() const;
  int Height() const;
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_.at(static_cast<std::size_t>(index)); }

 private:
  friend class TCustomForm;
  std::vector<TCustomForm*> forms_;
};

extern TScreen* Screen;

// ------------------------------------------------------------------ form data

// One component of a form's data. `create` makes the component with the form
// as owner and stores it in the form's field; `read` sets its stored
// properties and events.
template <class F>
struct TComponentData {
  std::string name;
  std::function<TComponent*(F& form)> create;
  std::function<void(F& form, TComponent* component)> read;
};

template <class F>
struct TFormData {
  std::string name;
  std::function<void(F& form)> read;  // the form's own stored properties
  std::vector<TComponentData<F>> components;
};

// A component entry of class T stored in `field`, with a typed reader
// (a callable taking F& and T&).
template <class T, class F, class R>
TComponentData<F> Component(std::string name, T* F::*field, R read) {
  return TComponentData<F>{
      std::move(name),
      [field](F& form) -> TComponent* {
        T* c = new T(&form);
        form.*field = c;
        return c;
      },
      [read = std::move(read)](F& form, TComponent* c) { read(form, *static_cast<T*>(c)); }};
}

// An event handler bound to a method of the form.
template <class F, class... A>
std::function<void(A...)> Bind(F* form, void (F::*method)(A...)) {
  return [form, method](A... args) { (form->*method)(std::forward<A>(args)...); };
}

// Loads the form's data into `form` (see the top of this file).
template <class F>
void ReadForm(F& form, const TFormData<F>& data) {
  form.SetName(data.name);
  form.BeginLoading();
  if (data.read) data.read(form);
  std::vector<TComponent*> loaded{&form};
  for (const auto& entry : data.components) {
    TComponent* c = entry.create(form);
    c->SetName(entry.name);
    c->BeginLoading();
    loaded.push_back(c);
    if (entry.read) entry.read(form, c);
  }
  for (TComponent* c : loaded) c->EndReading();
  for (TComponent* c : loaded) c->Loaded();
}

}  // namespace vcl
