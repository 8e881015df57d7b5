// Forms and components shared by the hook tests (and the message-sequence
// suite, which runs the chain on both window servers). Every procedure that
// takes part in a hooked window's chain records itself and the message into
// Trace() when a traced message reaches it, so a test compares the order in
// which the chain saw it with a named sequence (EXPECT_SEQUENCE).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hooks/DROPDST.h"
#include "hooks/KSavePos.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "tests/sequences/MessageSequence.h"

// A message no procedure of the program handles: a probe through the chain.
inline constexpr win::UINT kProbe = win::WM_USER + 77;

inline sequences::Sequence& Trace() {
  static sequences::Sequence trace;
  return trace;
}

inline bool Traced(win::UINT msg) {
  return msg == kProbe || msg == win::WM_DROPFILES || msg == win::WM_DESTROY;
}

// A form that records the traced messages reaching its own procedure; at
// WM_DESTROY it records whether every hook was out of the chain by then.
class TTraceForm : public vcl::TForm {
 public:
  using vcl::TForm::TForm;
  ~TTraceForm() override {
    // The window goes while this class still handles its messages.
    DestroyHandle();
    DestroyComponents();
  }

 protected:
  void WndProc(win::TMessage& message) override {
    if (message.Msg == win::WM_DESTROY) {
      const bool out = win::GetWindowLong(handle_, win::GWL_WNDPROC) == ClassWndProc();
      Trace().push_back({out ? "form, hooks out" : "form, hooks in", message.Msg});
    } else if (Traced(message.Msg)) {
      Trace().push_back({"form", message.Msg});
    }
    vcl::TForm::WndProc(message);
  }
};

class TTraceDropDst : public TDropDst {
 public:
  using TDropDst::TDropDst;

 protected:
  void HookWndProc(win::TMessage& message) override {
    if (Traced(message.Msg)) Trace().push_back({"drop", message.Msg});
    TDropDst::HookWndProc(message);
  }
};

// A position saver that keeps its texts in memory, one per form name, and
// counts its reads and writes. With FailWith set, a write raises it as the
// INI layer does.
class TMemoryPos : public TKSaveFormPos {
 public:
  using TKSaveFormPos::TKSaveFormPos;

  static std::map<std::string, std::string>& Store() {
    static std::map<std::string, std::string> store;
    return store;
  }
  static inline int Reads = 0;
  static inline int Writes = 0;
  static inline std::string FailWith;

  static void Reset() {
    Store().clear();
    Reads = Writes = 0;
    FailWith.clear();
  }

 protected:
  void SubWndProc(win::TMessage& message) override {
    if (Traced(message.Msg)) Trace().push_back({"saver", message.Msg});
    TKSaveFormPos::SubWndProc(message);
  }
  void WriteBounds(const std::string& Value) override {
    ++Writes;
    if (!FailWith.empty()) throw vcl::Exception(FailWith);
    Store()[Form()->Name()] = Value;
  }
  void ReadBounds(std::string& Value) override {
    ++Reads;
    const auto it = Store().find(Owner()->Name());
    Value = it == Store().end() ? std::string() : it->second;
  }
};

// Both hook components on one form, in the main window's order: the drop
// target first, the position saver last. Its drops are kept in `drops`.
class TTwoHookForm : public TTraceForm {
 public:
  explicit TTwoHookForm(vcl::TComponent* owner) : TTraceForm(owner) {
    using namespace vcl;
    ReadForm(*this,
             TFormData<TTwoHookForm>{
                 "Fmain",
                 [](TTwoHookForm& f) { f.SetBounds(100, 100, 300, 200); },
                 {Component<TTraceDropDst>("DropDst1", &TTwoHookForm::drop,
                                           [](TTwoHookForm& f, TTraceDropDst& c) {
                                             c.SetTarget(htForm);
                                             c.SetOnFileDrop(Bind(&f, &TTwoHookForm::DropDst1FileDrop));
                                           }),
                  Component<TMemoryPos>("KSavePosIni1", &TTwoHookForm::saver,
                                        [](TTwoHookForm&, TMemoryPos& c) { c.SetResumeIconic(false); })}});
  }
  void DropDst1FileDrop(vcl::TObject*, vcl::TStrings* files, int, int) { drops.push_back(files->Strings(0)); }

  TTraceDropDst* drop = nullptr;
  TMemoryPos* saver = nullptr;
  std::vector<std::string> drops;
};

// A probe message, then a drop, through both hooks: the saver sees every
// message first, then the drop target, then the form; the drop target keeps
// WM_DROPFILES, so the form never sees it.
inline const sequences::Sequence kProbeAndDropThroughBothHooks = {
    {"saver", kProbe},           {"drop", kProbe}, {"form", kProbe}, {"saver", win::WM_DROPFILES},
    {"drop", win::WM_DROPFILES},
};
// The window destroyed: both hooks see WM_DESTROY and are out of the chain
// before the form sees it.
inline const sequences::Sequence kDestroyedThroughBothHooks = {
    {"saver", win::WM_DESTROY},
    {"drop", win::WM_DESTROY},
    {"form, hooks out", win::WM_DESTROY},
};

// Makes a component on `owner` as form data does: its properties are set by
// `read` while it is loading, then Loaded runs.
template <class T, class R>
T* LoadComponent(vcl::TComponent* owner, const std::string& name, R read) {
  T* c = new T(owner);
  c->SetName(name);
  c->BeginLoading();
  read(*c);
  c->EndReading();
  c->Loaded();
  return c;
}

// The application with a headless server; the forms are freed at the end.
class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    TMemoryPos::Reset();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("orvella");
    vcl::Application->ResetReported();
  }
  void TearDown() override { vcl::Application->DestroyForms(); }

  headless::HeadlessServer server_;
};
