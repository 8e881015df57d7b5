// The position saver: what a stored text does to the form when it is loaded,
// what is stored when the window is destroyed, and a save that fails.
#include <gtest/gtest.h>

#include <string>

#include "HookTestSupport.h"

using namespace vcl;

namespace {

// How the next TPosForm is made.
struct PosConfig {
  std::string name = "Fmain";
  bool resumeIconic = false;
  bool saveBounds = true;
};
PosConfig& Config() {
  static PosConfig config;
  return config;
}

// A sizeable form designed at 100, 100 with 300 x 200, carrying one saver.
class TPosForm : public TForm {
 public:
  explicit TPosForm(TComponent* owner) : TForm(owner) {
    ReadForm(*this, TFormData<TPosForm>{Config().name,
                                        [](TPosForm& f) { f.SetBounds(100, 100, 300, 200); },
                                        {Component<TMemoryPos>("KSavePosIni1", &TPosForm::saver,
                                                               [](TPosForm&, TMemoryPos& c) {
                                                                 c.SetResumeIconic(Config().resumeIconic);
                                                                 c.SetSaveBounds(Config().saveBounds);
                                                               })}});
    DoCreate();
  }
  TMemoryPos* saver = nullptr;
};

class SavePosTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    Config() = PosConfig{};
  }

  TPosForm* Open() {
    TPosForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    return form;
  }

  static win::WINDOWPLACEMENT Placement(TForm* form) {
    win::WINDOWPLACEMENT wp;
    win::GetWindowPlacement(form->Handle(), &wp);
    return wp;
  }
};

void ExpectRect(const win::RECT& r, const win::RECT& e) {
  EXPECT_EQ(r.left, e.left);
  EXPECT_EQ(r.top, e.top);
  EXPECT_EQ(r.right, e.right);
  EXPECT_EQ(r.bottom, e.bottom);
}

constexpr win::RECT kDesigned{100, 100, 400, 300};

}  // namespace

TEST_F(SavePosTest, FirstRunKeepsTheDesignedPlacementAndSavesAtExit) {
  TPosForm* form = Open();
  EXPECT_EQ(TMemoryPos::Reads, 1);
  ExpectRect(server_.Bounds(form->Handle()), kDesigned);
  EXPECT_EQ(form->WindowState(), wsNormal);
  Application->DestroyForms();
  EXPECT_EQ(TMemoryPos::Store()["Fmain"], "0,-1,-1,-1,-1,100,100,400,300");
}

TEST_F(SavePosTest, StoredTextIsAppliedAsItSays) {
  struct Row {
    const char* text;
    bool resumeIconic;
    TWindowState state;  // the form's state once shown
    win::RECT normal;    // the restored rectangle
    bool appIconic;      // the application's window minimized (main form)
  };
  const Row rows[] = {
      {"0,-1,-1,-1,-1,50,60,250,260", false, wsNormal, {50, 60, 250, 260}, false},
      {"2,-1,-1,-1,-1,50,60,250,260", false, wsMaximized, {50, 60, 250, 260}, false},
      {"1,-1,-1,-1,-1,50,60,250,260", false, wsNormal, {50, 60, 250, 260}, false},
      {"1,-1,-1,-1,-1,50,60,250,260", true, wsMinimized, {50, 60, 250, 260}, true},
      {"7,-1,-1,-1,-1,50,60,250,260", true, wsNormal, {50, 60, 250, 260}, false},
      {"-1,-1,-1,-1,-1,50,60,250,260", true, wsNormal, {50, 60, 250, 260}, false},
      // A frame whose title bar no screen shows whole comes onto the nearest
      // screen, keeping its size.
      {"0,-1,-1,-1,-1,-5000,-4000,-4800,-3900", false, wsNormal, {0, 0, 200, 100}, false},
      {"0,-1,-1,-1,-1,5000,5000,5300,5200", false, wsNormal, {724, 568, 1024, 768}, false},
      {"0,-1,-1,-1,-1,-150,100,150,300", false, wsNormal, {0, 100, 300, 300}, false},
      {"0,-1,-1,-1,-1,100,750,400,950", false, wsNormal, {100, 568, 400, 768}, false},
      {"2,-1,-1,-1,-1,5000,5000,5300,5200", false, wsMaximized, {724, 568, 1024, 768}, false},
      // A size larger than the desktop is cut to the desktop's.
      {"0,-1,-1,-1,-1,100,100,99999,99999", false, wsNormal, {0, 0, 1024, 768}, false},
      {"0,-1,-1,-1,-1,0,0,1024,768", false, wsNormal, {0, 0, 1024, 768}, false},
      // The extremes of the numbers: no overflow anywhere.
      {"0,-2147483648,-2147483648,2147483647,2147483647,-2147483648,-2147483648,2147483647,2147483647",
       false,
       wsNormal,
       {0, 0, 1024, 768},
       false},
      {"2,-2147483648,-2147483648,2147483647,2147483647,2147483647,2147483647,-2147483648,-2147483648",
       false,
       wsMaximized,
       {1024, 768, 1024, 768},
       false},
      // One item that is no number keeps that field.
      {"0,-1,-1,-1,-1,x,60,250,260", false, wsNormal, {100, 60, 250, 260}, false},
      {"z,-1,-1,-1,-1,50,60,250,260", false, wsNormal, {50, 60, 250, 260}, false},
      {"0,-1,-1,-1,-1,50,60,250,4294967296", false, wsNormal, {50, 60, 250, 300}, false},
      // Other than nine items: nothing at all, not even the state.
      {"2,-1,-1,-1,-1,50,60,250", false, wsNormal, kDesigned, false},
      {"2,-1,-1,-1,-1,50,60,250,260,0", false, wsNormal, kDesigned, false},
      {"", false, wsNormal, kDesigned, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    SCOPED_TRACE(row.resumeIconic ? "ResumeIconic" : "");
    TMemoryPos::Reset();
    TMemoryPos::Store()["Fmain"] = row.text;
    Config().resumeIconic = row.resumeIconic;
    TPosForm* form = Open();
    EXPECT_EQ(form->WindowState(), row.state);
    ExpectRect(Placement(form).rcNormalPosition, row.normal);
    EXPECT_EQ(Application->Minimized(), row.appIconic);
    if (row.state == wsMaximized) {
      ExpectRect(server_.Bounds(form->Handle()), server_.ScreenRect());
    } else if (row.state == wsNormal) {
      ExpectRect(server_.Bounds(form->Handle()), row.normal);
    }
    Application->DestroyForms();
    Application->Restore();
  }
}

TEST_F(SavePosTest, PlacementAtExitIsStored) {
  struct Row {
    const char* name;
    void (*act)(headless::HeadlessServer&, win::HWND);
    const char* stored;
  };
  const Row rows[] = {
      {"moved and resized",
       [](headless::HeadlessServer& s, win::HWND w) {
         s.Move(w, 30, 40);
         s.Resize(w, 250, 180);
       },
       "0,-1,-1,-1,-1,30,40,280,220"},
      {"maximized",
       [](headless::HeadlessServer& s, win::HWND w) { s.SetShowState(w, win::SW_SHOWMAXIMIZED); },
       "2,-1,-1,-1,-1,100,100,400,300"},
      // The main form is minimized through the application's window; its own
      // window stays normal.
      {"minimized",
       [](headless::HeadlessServer& s, win::HWND w) { s.SetShowState(w, win::SW_SHOWMINIMIZED); },
       "1,-1,-1,-1,-1,100,100,400,300"},
      {"maximized, then minimized",
       [](headless::HeadlessServer& s, win::HWND w) {
         s.SetShowState(w, win::SW_SHOWMAXIMIZED);
         s.SetShowState(w, win::SW_SHOWMINIMIZED);
       },
       "1,-1,-1,-1,-1,100,100,400,300"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TMemoryPos::Reset();
    TPosForm* form = Open();
    row.act(server_, form->Handle());
    Application->DestroyForms();
    EXPECT_EQ(TMemoryPos::Store()["Fmain"], row.stored);
    Application->Restore();
  }
}

TEST_F(SavePosTest, SaveBoundsFalseReadsAndWritesNothingButPassesMessagesOn) {
  Config().saveBounds = false;
  TMemoryPos::Store()["Fmain"] = "0,-1,-1,-1,-1,50,60,250,260";
  TPosForm* form = Open();
  EXPECT_EQ(win::GetWindowLong(form->Handle(), win::GWL_WNDPROC), form->saver->ObjectInstance());
  ExpectRect(server_.Bounds(form->Handle()), kDesigned);
  server_.Move(form->Handle(), 10, 10);
  EXPECT_EQ(form->Left(), 10);  // the form still sees its messages
  Application->DestroyForms();
  EXPECT_EQ(TMemoryPos::Reads, 0);
  EXPECT_EQ(TMemoryPos::Writes, 0);
}

TEST_F(SavePosTest, TwoFormsKeepSeparateTexts) {
  TPosForm* main = Open();
  Config().name = "FMemo";
  TPosForm* memo = Open();
  server_.Move(main->Handle(), 5, 6);
  // A form other than the main form is minimized in its own window.
  server_.SetShowState(memo->Handle(), win::SW_SHOWMINIMIZED);
  Application->DestroyForms();
  EXPECT_EQ(TMemoryPos::Store()["Fmain"], "0,-1,-1,-1,-1,5,6,305,206");
  EXPECT_EQ(TMemoryPos::Store()["FMemo"], "1,-1,-1,-1,-1,100,100,400,300");
}

TEST_F(SavePosTest, PlacementIsStillSavedAtExitAfterTheWindowWasRecreated) {
  TPosForm* form = Open();
  for (TFormStyle style : {fsStayOnTop, fsNormal, fsStayOnTop}) {
    form->SetFormStyle(style);
    Application->ProcessMessages();
  }
  EXPECT_EQ(form->saver->HookedWnd(), form->Handle());
  server_.Move(form->Handle(), 70, 80);
  Application->DestroyForms();
  EXPECT_EQ(TMemoryPos::Store()["Fmain"], "0,-1,-1,-1,-1,70,80,370,280");
}

TEST_F(SavePosTest, FailedSaveNeverLeavesTheWindowProcedureAndIsReported) {
  TPosForm* form = Open();
  const std::string failure = FormatMessage(msg::IniWriteError, "/ro/orvella.ini");
  TMemoryPos::FailWith = failure;

  // During re-creation: the window is re-created all the same, a line goes
  // to standard error at once, and the error box follows from the loop.
  testing::internal::CaptureStderr();
  form->SetFormStyle(fsStayOnTop);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvella: " + failure + "\n");
  EXPECT_TRUE(server_.TopMost(form->Handle()));
  EXPECT_TRUE(server_.MessageBoxes().empty());
  Application->ProcessMessages();
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  EXPECT_EQ(server_.MessageBoxes()[0].text, ErrorReportText(failure));
  EXPECT_EQ(form->saver->HookedWnd(), form->Handle());

  // The same failure again: only its line.
  testing::internal::CaptureStderr();
  form->SetFormStyle(fsNormal);
  Application->ProcessMessages();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvella: " + failure + "\n");
  EXPECT_EQ(server_.MessageBoxes().size(), 1u);

  // At exit the loop is over: the box of a new failure comes as the saver
  // goes.
  const std::string other = FormatMessage(msg::IniWriteError, "/other/orvella.ini");
  TMemoryPos::FailWith = other;
  testing::internal::CaptureStderr();
  Application->DestroyForms();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvella: " + other + "\n");
  ASSERT_EQ(server_.MessageBoxes().size(), 2u);
  EXPECT_EQ(server_.MessageBoxes()[1].text, ErrorReportText(other));
}

TEST_F(SavePosTest, OnSeveralScreensAFrameStaysWhereATitleBarIsShownAndComesToTheNearestOtherwise) {
  // Two screens side by side; the desktop is 2048 x 768.
  server_.SetScreenRects({{0, 0, 1024, 768}, {1024, 0, 2048, 768}});
  struct Row {
    const char* text;
    win::RECT normal;
  };
  const Row rows[] = {
      {"0,-1,-1,-1,-1,1500,100,1800,300", {1500, 100, 1800, 300}},  // on the second screen
      {"0,-1,-1,-1,-1,900,100,1200,300", {900, 100, 1200, 300}},    // its title bar across both
      {"0,-1,-1,-1,-1,3000,100,3300,300", {1748, 100, 2048, 300}},  // right of the second
      {"0,-1,-1,-1,-1,-900,-50,-600,150", {0, 0, 300, 200}},        // above left of the first
      {"0,-1,-1,-1,-1,0,0,5000,5000", {0, 0, 2048, 768}},           // cut to the desktop
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TMemoryPos::Reset();
    TMemoryPos::Store()["Fmain"] = row.text;
    TPosForm* form = Open();
    ExpectRect(Placement(form).rcNormalPosition, row.normal);
    ExpectRect(server_.Bounds(form->Handle()), row.normal);
    Application->DestroyForms();
  }
}
