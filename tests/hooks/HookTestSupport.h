// Forms and components shared by the hook tests. Every procedure that takes
// part in a hooked window's chain writes its name into Trace() when a traced
// message reaches it, so a test compares the order in which the chain saw it.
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

// A message no procedure of the program handles: a probe through the chain.
inline constexpr win::UINT kProbe = win::WM_USER + 77;

inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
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
      Trace().push_back(out ? "form destroy, hooks out" : "form destroy, hooks in");
    } else if (Traced(message.Msg)) {
      Trace().push_back("form");
    }
    vcl::TForm::WndProc(message);
  }
};

class TTraceDropDst : public TDropDst {
 public:
  using TDropDst::TDropDst;

 protected:
  void HookWndProc(win::TMessage& message) override {
    if (Traced(message.Msg)) Trace().push_back("drop");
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
    if (Traced(message.Msg)) Trace().push_back("saver");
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
