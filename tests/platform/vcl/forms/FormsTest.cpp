/*
 * Tests forms, their controls and the application object against a headless server, which plays
 * the user and shows what each window holds. Most tests use the Forms fixture, whose TProbeForm is
 * built from a form description and records in g_log and its counters what was called, and in
 * which order. A test typically acts through the server or through the control and then compares
 * both sides. Many tests re-create windows by changing the form style, since state must survive
 * that and old handles must not be used afterwards. Errors thrown in handlers are read back from
 * the server's message boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/win/ListBoxRules.h"

using namespace vcl;

namespace {

// Global because the first entries are written while the form is still being constructed, before a
// test has a pointer to it. SetUp empties it.
std::vector<std::string> g_log;

// A component that logs the state it is in when its property is set and
// when Loaded runs.
class TProbe : public TComponent {
 public:
  explicit TProbe(TComponent* owner) : TComponent(owner) {}
  void SetValue(int v) {
    value = v;
    // The entry shows which state flags were set at the time of the call, for example "First set
    // loading reading".
    g_log.push_back(Name() + " set" + (InState(csLoading) ? " loading" : "") +
                    (InState(csReading) ? " reading" : ""));
  }
  void Loaded() override {
    g_log.push_back(Name() + " loaded" + (InState(csReading) ? " reading" : ""));
    TComponent::Loaded();
  }
  int value = 0;
};

class TProbeForm : public TForm {
 public:
  // DoCreate comes after ReadForm, so the OnCreate handler runs when every component exists and
  // has been loaded.
  explicit TProbeForm(TComponent* owner) : TForm(owner) {
    ReadForm(*this, Data());
    DoCreate();
  }
  // Windows and components are taken down here, while this class's members still exist; the
  // handlers are bound to this object and use its counters and vectors.
  ~TProbeForm() override {
    DestroyHandle();
    DestroyComponents();
  }
  void Loaded() override {
    g_log.push_back("form loaded");
    TForm::Loaded();
  }
  void FormCreate(TObject*) { g_log.push_back("create"); }
  void ButtonClick(TObject*) {
    // Counted before the throw, so a click whose handler fails still adds one.
    ++clicks;
    if (throwOnClick) throw Exception(throwOnClick);
  }
  void ListClick(TObject*) { ++listClicks; }
  void KeyDownHandler(TObject*, win::WORD& key, TShiftState) {
    formKeys.push_back(key);
    // Setting the key to 0 swallows it: the control with the focus does not get to see it.
    if (key == 'Z') key = 0;
  }
  void ButtonKeyDown(TObject*, win::WORD& key, TShiftState) { buttonKeys.push_back(key); }

  // Describes the form as data: its name, a function that sets its own properties, and the
  // components in creation order, each with the member that receives its pointer and a function
  // that sets it up.
  static TFormData<TProbeForm> Data() {
    return TFormData<TProbeForm>{
        "ProbeForm",
        [](TProbeForm& f) {
          f.SetBorderStyle(bsSizeToolWin);
          f.SetBounds(10, 20, 200, 150);
          f.SetCaption("probe");
          // Makes the form's key handler run before that of the focused control.
          f.SetKeyPreview(true);
          f.SetOnCreate(Bind(&f, &TProbeForm::FormCreate));
          f.SetOnKeyDown(Bind(&f, &TProbeForm::KeyDownHandler));
        },
        {
            Component<TProbe>("First", &TProbeForm::first, [](TProbeForm&, TProbe& c) { c.SetValue(1); }),
            Component<TButton>("Button", &TProbeForm::button,
                               [](TProbeForm& f, TButton& c) {
                                 // The parent is the window a control sits in. The two TProbe
                                 // components are not controls and get none.
                                 c.SetParent(&f);
                                 c.SetBounds(0, 0, 33, 25);
                                 c.SetCaption("ok");
                                 c.SetOnClick(Bind(&f, &TProbeForm::ButtonClick));
                                 c.SetOnKeyDown(Bind(&f, &TProbeForm::ButtonKeyDown));
                               }),
            Component<TListBox>("List", &TProbeForm::list,
                                [](TProbeForm& f, TListBox& c) {
                                  c.SetParent(&f);
                                  c.SetBounds(0, 24, 100, 50);
                                  c.SetOnClick(Bind(&f, &TProbeForm::ListClick));
                                }),
            Component<TProbe>("Second", &TProbeForm::second, [](TProbeForm&, TProbe& c) { c.SetValue(2); }),
        }};
  }

  // Filled in while the form is read. The form owns the components, so these pointers are never
  // deleted here.
  TProbe* first = nullptr;
  TButton* button = nullptr;
  TListBox* list = nullptr;
  TProbe* second = nullptr;
  int clicks = 0;
  int listClicks = 0;
  // Null means that the click does not throw. Otherwise this is the message, and the text must
  // live until the click.
  const char* throwOnClick = nullptr;
  std::vector<win::WORD> formKeys;
  std::vector<win::WORD> buttonKeys;
};

class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    Application->Initialize();
    Application->SetTitle("probe-app");
    // The first form created becomes the main form, which several tests depend on.
    Application->CreateForm(form_);
    form_->Show();
  }
  void TearDown() override { Application->DestroyForms(); }

  headless::HeadlessServer server_;
  TProbeForm* form_ = nullptr;
};

TEST_F(Forms, ComponentsAreReadInFormOrderWhileLoadingThenLoadedInThatOrder) {
  // Both setters run before anything is loaded, so a Loaded method may rely on the properties of
  // every component. The form comes first, then its components in order, and "create" last; by the
  // time Loaded runs the reading flag is already off.
  EXPECT_EQ(g_log, (std::vector<std::string>{"First set loading reading", "Second set loading reading",
                                             "form loaded", "First loaded", "Second loaded", "create"}));
  // Components counts all four, with or without a window, in the order of the description.
  ASSERT_EQ(form_->ComponentCount(), 4);
  EXPECT_EQ(form_->Components(0), form_->first);
  EXPECT_EQ(form_->Components(3), form_->second);
  EXPECT_EQ(form_->list->Name(), "List");
  EXPECT_FALSE(form_->InState(csLoading | csReading));
  EXPECT_FALSE(form_->list->InState(csLoading | csReading));
}

TEST_F(Forms, FirstFormCreatedIsTheMainFormAndItsCloseEndsTheProgram) {
  TForm* other = nullptr;
  Application->CreateForm(other);
  EXPECT_EQ(Application->MainForm(), form_);
  other->Show();
  server_.Close(other->Handle());
  // Closing a form that is not the main one only hides it: its window still exists and the program
  // goes on.
  EXPECT_FALSE(other->Visible());
  EXPECT_TRUE(win::IsWindow(other->Handle()));
  // Lets posted messages run before the check, so that an end of the program still waiting in the
  // queue would be noticed.
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Terminated());
  server_.Close(form_->Handle());
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Forms, RecreationGivesANewHandleWithTheClassProcedureOnly) {
  const win::HWND old = form_->Handle();
  const win::HWND oldList = form_->list->Handle();
  form_->list->Items()->Add("a");
  form_->list->Items()->Add("b");
  form_->list->SetItemIndex(1);
  // The hook belongs to the old window only. It does nothing, so it would swallow every message if
  // it were carried over to the new one.
  const win::WNDPROC hook = win::MakeObjectInstance([](win::TMessage&) {});
  win::SetWindowLong(old, win::GWL_WNDPROC, hook);

  form_->SetFormStyle(fsStayOnTop);
  const win::HWND now = form_->Handle();
  EXPECT_NE(now, old);
  EXPECT_FALSE(win::IsWindow(old));
  EXPECT_FALSE(win::IsWindow(oldList));
  // The new window starts with the form's own procedure; whoever hooked the old one has to hook
  // again.
  EXPECT_EQ(win::GetWindowLong(now, win::GWL_WNDPROC), form_->ClassWndProc());
  EXPECT_TRUE(server_.TopMost(now));
  EXPECT_TRUE(server_.Shown(now));
  // The list's handle must be fetched again too, because child windows are re-created along with
  // the form.
  const win::HWND list = form_->list->Handle();
  EXPECT_EQ(win::GetParent(list), now);
  EXPECT_EQ(server_.Items(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(server_.Selection(list), 1);
  form_->SetFormStyle(fsNormal);
  EXPECT_FALSE(server_.TopMost(form_->Handle()));
  // Freed only now that the window which used it is gone.
  win::FreeObjectInstance(hook);
}

TEST_F(Forms, AProcedureInFrontOfTheFormSeesItsMessagesFirstAndTheControlStillActs) {
  const win::HWND hwnd = form_->Handle();
  std::vector<win::UINT> seen;
  win::WNDPROC prev = 0;
  const win::WNDPROC hook = win::MakeObjectInstance([&](win::TMessage& m) {
    seen.push_back(m.Msg);
    // Passing the message on is what keeps the form working; without this call the click and the
    // resize would end here. prev is captured by reference, as its value is known only once the
    // hook has been set.
    m.Result = win::CallWindowProc(prev, hwnd, m.Msg, m.WParam, m.LParam);
  });
  prev = win::SetWindowLong(hwnd, win::GWL_WNDPROC, hook);
  EXPECT_EQ(prev, form_->ClassWndProc());
  int resized = 0;
  form_->SetOnResize([&](TObject*) { ++resized; });

  server_.Click(form_->button->Handle());
  server_.Resize(hwnd, 250, 180);
  EXPECT_EQ(form_->clicks, 1);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(form_->Width(), 250);
  EXPECT_NE(std::find(seen.begin(), seen.end(), win::WM_COMMAND), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), win::WM_SIZE), seen.end());
  // Takes the hook out before it is freed, as the window would otherwise keep calling a procedure
  // that no longer exists.
  win::SetWindowLong(hwnd, win::GWL_WNDPROC, prev);
  win::FreeObjectInstance(hook);
}

TEST_F(Forms, RunShowsTheMainFormAndEndsWhenTerminated) {
  // Hidden first, so that finding the form shown at the end proves that Run did it.
  form_->Hide();
  // A message that the loop runs: it ends the program from inside the loop.
  const win::HWND util = win::AllocateHWnd([](win::TMessage& m) {
    if (m.Msg == win::WM_USER) Application->Terminate();
  });
  // Posted and not sent: the message waits in the queue until Run starts its loop, so Terminate is
  // called from inside it.
  win::PostMessage(util, win::WM_USER, 0, 0);
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(server_.Shown(form_->Handle()));
  win::DeallocateHWnd(util);
}

TEST_F(Forms, ListBoxIndexRulesAndClickOnlyForTheUsersSelection) {
  TListBox* list = form_->list;
  for (const char* s : {"a", "b", "c"}) list->Items()->Add(s);
  struct Row {
    int set;
    int expected;
  };
  // The rows build on each other. With three items, 3 and -2 are refused and leave the selection
  // at 1; -1 is allowed and clears it, after which -2 leaves it cleared.
  for (const Row row : {Row{1, 1}, Row{3, 1}, Row{-2, 1}, Row{-1, -1}, Row{-2, -1}, Row{2, 2}, Row{0, 0}}) {
    SCOPED_TRACE(row.set);
    list->SetItemIndex(row.set);
    EXPECT_EQ(list->ItemIndex(), row.expected);
    EXPECT_EQ(server_.Selection(list->Handle()), row.expected);
  }
  // None of the program's own selections counted as a click; the one made through the server right
  // after does.
  EXPECT_EQ(form_->listClicks, 0);
  server_.Select(list->Handle(), 2);
  EXPECT_EQ(form_->listClicks, 1);
  EXPECT_EQ(list->ItemIndex(), 2);
  list->Items()->Clear();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_TRUE(server_.Items(list->Handle()).empty());
}

// A TListBox changed through its Items and ItemIndex, read back from the
// control or from what the headless server shows of its window.
class ControlList : public testing_support::ListBoxUnderTest {
 public:
  // With a parent the list has a window, without one it keeps its state itself. With a view the
  // results are read from the server, otherwise from the control. A view needs a parent, since it
  // is asked by window handle.
  ControlList(TWinControl* parent, const headless::HeadlessServer* view)
      : box_(new TListBox(nullptr)), view_(view) {
    box_->SetBounds(0, 24, 100, 50);
    box_->SetParent(parent);  // nullptr: a control that has no window
  }
  // The list box was made without an owner, so nothing else would free it.
  ~ControlList() override { delete box_; }
  bool Insert(int index, const std::string& item) override {
    return Taken([&] { box_->Items()->Insert(index, item); });
  }
  bool Delete(int index) override {
    return Taken([&] { box_->Items()->Delete(index); });
  }
  bool Put(int index, const std::string& item) override {
    return Taken([&] { box_->Items()->Put(index, item); });
  }
  bool Select(int index) override {
    box_->SetItemIndex(index);  // a refused index keeps the selection
    // SetItemIndex reports nothing, so a refusal is seen by reading the index back. Selecting the
    // index that is already current counts as taken.
    return box_->ItemIndex() == index;
  }
  void Clear() override { box_->Items()->Clear(); }
  bool SetTip(int index, const std::string& tip) override {
    return Taken([&] { box_->SetItemTip(index, tip); });
  }
  // Gives one tip for each item, so that the result lines up with Items().
  std::vector<std::string> Tips() const override {
    std::vector<std::string> tips;
    for (int i = 0; i < box_->Items()->Count(); ++i)
      tips.push_back(view_ != nullptr ? view_->Tip(box_->Handle(), i) : box_->ItemTip(i));
    return tips;
  }
  std::vector<std::string> Items() const override {
    if (view_ != nullptr) return view_->Items(box_->Handle());
    std::vector<std::string> items;
    for (int i = 0; i < box_->Items()->Count(); ++i) items.push_back(box_->Items()->Get(i));
    return items;
  }
  int Selection() const override {
    return view_ != nullptr ? view_->Selection(box_->Handle()) : box_->ItemIndex();
  }
  TListBox* Box() const { return box_; }

 private:
  // Translates the list's way of refusing an index into the bool the shared rules expect. Only
  // EListError counts as a refusal; any other exception goes on to the test.
  template <typename F>
  static bool Taken(F f) {
    try {
      f();
      return true;
    } catch (const EListError&) {
      return false;
    }
  }
  TListBox* box_;
  const headless::HeadlessServer* view_;
};

TEST_F(Forms, ListBoxIndexRulesWithoutAWindowWithOneAndOnTheHeadlessServer) {
  struct Case {
    const char* name;
    TWinControl* parent;
    const headless::HeadlessServer* view;
  };
  // Runs the same rules on three set-ups, so that a list behaves alike before it has a window,
  // after, and as seen from outside.
  for (const Case& c : {Case{"no window", nullptr, nullptr}, Case{"its window", form_, nullptr},
                        Case{"the headless server", form_, &server_}}) {
    SCOPED_TRACE(c.name);
    testing_support::RunListBoxRules(
        [&] {
          // Each call makes a new, empty list, so one rule's items do not reach the next.
          auto list = std::make_unique<ControlList>(c.parent, c.view);
          EXPECT_EQ(list->Box()->HandleAllocated(), c.parent != nullptr);
          return list;
        },
        [] {});
  }
}

TEST_F(Forms, ListBoxStateSurvivesRecreationOfItsWindow) {
  TListBox* list = form_->list;
  for (const char* s : {"a", "b", "c"}) list->Items()->Add(s);
  // Selects "c" at index 2. The insertion at 0 then moves it to 3, and the selection has to follow
  // the item and not stay at the number.
  server_.Select(list->Handle(), 2);
  list->Items()->Insert(0, "x");
  // Index 1 is "a" by now, as "x" stands in front of it.
  list->SetItemTip(1, "/music/a");
  const win::HWND old = list->Handle();
  form_->SetFormStyle(fsStayOnTop);  // the form and its controls get new windows
  ASSERT_NE(list->Handle(), old);
  EXPECT_EQ(server_.Items(list->Handle()), (std::vector<std::string>{"x", "a", "b", "c"}));
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(win::ListBoxGetSelection(list->Handle()), 3);
  EXPECT_EQ(list->Items()->Get(3), "c");
  EXPECT_EQ(server_.Tip(list->Handle(), 1), "/music/a");
  // "b" was given no tip of its own, so its text is shown instead.
  EXPECT_EQ(server_.Tip(list->Handle(), 2), "b");
}

// Errors that are not the program's own say what happened in Japanese in
// the standard error box, the library's text as a second line.
TEST_F(Forms, TheErrorReportSaysInJapaneseWhatALibraryThrew) {
  // raise throws one kind of exception, and text is the exact content of the box, including the
  // period added at the end.
  struct Row {
    std::function<void()> raise;
    std::string text;
  };
  const Row rows[] = {
      {[] { throw Exception("ﾌｧｲﾙ x は開けません"); }, "ﾌｧｲﾙ x は開けません."},
      {[] { throw std::bad_alloc(); }, "ﾒﾓﾘが足りません."},
      {[] {
         throw std::filesystem::filesystem_error("cannot remove", std::filesystem::path("/w/a"),
                                                 std::make_error_code(std::errc::permission_denied));
       },
       "ﾌｧｲﾙを操作できません\nfilesystem error: cannot remove: Permission denied [/w/a]."},
      {[] { throw std::runtime_error("vector::at"); }, "原因不明のｴﾗｰ\nvector::at."},
      {[] { throw 7; }, "原因不明のｴﾗｰ."},
  };
  for (const Row& row : rows) {
    // Boxes add up on the server, so each row starts with none.
    server_.ClearMessageBoxes();
    try {
      row.raise();
    } catch (...) {
      // Called inside the catch block, because the exception is not passed along; it can only be
      // found while it is being handled. This also covers the thrown int, which has no message.
      Application->HandleException(nullptr);
    }
    ASSERT_EQ(server_.MessageBoxes().size(), 1u);
    EXPECT_EQ(server_.MessageBoxes()[0].text, row.text);
    EXPECT_EQ(server_.MessageBoxes()[0].caption, "probe-app");
  }
}

TEST_F(Forms, KeyPreviewLetsTheFormSeeKeysFirst) {
  form_->button->SetFocus();
  // KeyDown tells whether the key was swallowed. A passes through the form to the button, Z stops
  // at the form.
  EXPECT_FALSE(server_.KeyDown('A'));
  EXPECT_TRUE(server_.KeyDown('Z'));  // the form's handler swallows it: the server gives it to nothing else
  EXPECT_EQ(form_->formKeys, (std::vector<win::WORD>{'A', 'Z'}));
  EXPECT_EQ(form_->buttonKeys, (std::vector<win::WORD>{'A'}));
}

TEST(ErrorReport, AddsAPeriodWhenTheLastCharacterSortsAfterIt) {
  struct Row {
    const char* message;
    const char* shown;
  };
  // The last character is compared with the period, 0x2E. "!" (0x21) and "-" (0x2D) sort before it
  // and get nothing, "/" (0x2F) sorts after it and does. The Japanese full stop also sorts after
  // it, so that message ends in both, while an empty message stays empty.
  const Row rows[] = {
      {"abc", "abc."},
      {"abc.", "abc."},
      {"ends with !", "ends with !"},
      {"x-", "x-"},
      {"x/", "x/."},
      {"", ""},
      {"フック先を特定できません。", "フック先を特定できません。."},
      {"ﾌｧｲﾙ /a は開けません", "ﾌｧｲﾙ /a は開けません."},
  };
  for (const Row& row : rows) EXPECT_EQ(ErrorReportText(row.message), row.shown) << row.message;
}

TEST_F(Forms, AnExceptionFromAHandlerIsReportedAndTheProgramGoesOn) {
  form_->throwOnClick = "だめです";
  server_.Click(form_->button->Handle());
  // Stops the test if no box came up, since the next line takes the first one.
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  const auto& box = server_.MessageBoxes()[0];
  EXPECT_EQ(box.text, "だめです.");
  EXPECT_EQ(box.caption, "probe-app");
  EXPECT_EQ(box.type, win::MB_OK | win::MB_ICONERROR);
  form_->throwOnClick = nullptr;
  // The same button works again after the error: two clicks are counted, and there is still only
  // one box.
  server_.Click(form_->button->Handle());
  EXPECT_EQ(form_->clicks, 2);
  EXPECT_EQ(server_.MessageBoxes().size(), 1u);
}

TEST_F(Forms, AnErrorOfOnCreateIsReportedAndTheFormIsMadeAllTheSame) {
  struct TFailingForm : TForm {
    explicit TFailingForm(TComponent* owner) : TForm(owner) {
      SetOnCreate([](TObject*) { throw EFOpenError("ﾌｧｲﾙ /x は開けません"); });
      // Runs the handler during construction. The exception has to be dealt with inside, or the
      // constructor would fail and CreateForm would have no form to hand back.
      DoCreate();
    }
  };
  TFailingForm* failing = nullptr;
  Application->CreateForm(failing);
  ASSERT_NE(failing, nullptr);
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  EXPECT_EQ(server_.MessageBoxes()[0].text, "ﾌｧｲﾙ /x は開けません.");
}

TEST_F(Forms, UserResizeRaisesOnResizeWithTheNewBounds) {
  std::vector<std::pair<int, int>> sizes;
  form_->SetOnResize([&](TObject*) { sizes.emplace_back(form_->Width(), form_->Height()); });
  server_.Resize(form_->Handle(), 300, 200);
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{300, 200}}));
  // The client area is the outer size without the frame: 300 less 8 is 292, and 200 less 27 is 173
  // for this border style.
  EXPECT_EQ(form_->ClientWidth(), 292);
  EXPECT_EQ(form_->ClientHeight(), 173);
  server_.Move(form_->Handle(), 40, 50);
  EXPECT_EQ(form_->Left(), 40);
  // A move without a change of size does not raise OnResize, so the list still has one entry.
  EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(Forms, MinimizingTheMainFormMinimizesTheApplicationWindow) {
  server_.SetShowState(form_->Handle(), win::SW_SHOWMINIMIZED);
  // The application's window takes the minimized state in place of the main form, which itself
  // does not become iconic. Restoring the form restores the application window.
  EXPECT_TRUE(win::IsIconic(Application->Handle()));
  EXPECT_FALSE(win::IsIconic(form_->Handle()));
  EXPECT_EQ(server_.Window(Application->Handle()).showState, win::SW_SHOWMINIMIZED);
  server_.SetShowState(form_->Handle(), win::SW_SHOWNORMAL);
  EXPECT_FALSE(win::IsIconic(Application->Handle()));
}

TEST_F(Forms, ScreenCentredFormIsCentredOnlyAtItsFirstShow) {
  struct Row {
    int width;
    int height;
    int left;
    int top;
  };
  // 1024 x 768 screen; a form larger than the screen stays at its origin.
  for (const Row row : {Row{575, 381, 224, 193}, Row{1100, 900, 0, 0}}) {
    TForm* f = new TForm(Application);
    f->SetBorderStyle(bsToolWindow);
    f->SetBounds(200, 107, row.width, row.height);
    f->SetPosition(poScreenCenter);
    f->Show();
    EXPECT_EQ(server_.Bounds(f->Handle()).left, row.left);
    EXPECT_EQ(server_.Bounds(f->Handle()).top, row.top);
    // Moves the form as the user would; hiding and showing it again must leave it there and not
    // centre it a second time.
    server_.Move(f->Handle(), 5, 6);
    f->Hide();
    f->Show();
    EXPECT_EQ(server_.Bounds(f->Handle()).left, 5);
    EXPECT_EQ(f->Top(), 6);
    // Frees the form within the loop, although Application owns it, so that each row has its own.
    delete f;
  }
}

TEST_F(Forms, MemoRefusesATextOverItsLimitAndKeepsTheUsersEdits) {
  TMemo* memo = new TMemo(form_);
  memo->SetParent(form_);
  // Both CR LF and a single CR separate lines here; read back below, the text has LF between all
  // three.
  memo->SetText("one\r\ntwo\rthree");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Lines()->Strings(2), "three");
  try {
    // One character over the limit. The text is refused whole, and the earlier one stays.
    memo->SetText(std::string(win::kMemoTextLimit + 1, 'x'));
    FAIL() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "文字列の大きさが ﾒﾓ の制限を越えました");
  }
  EXPECT_EQ(memo->Text(), "one\ntwo\nthree");
  server_.EditText(memo->Handle(), "edited");
  EXPECT_EQ(memo->Lines()->Strings(0), "edited");
  // The user's edit was made in the window, so it has to be fetched from the old window before
  // that goes and be put into the new one.
  form_->RecreateWnd();
  EXPECT_EQ(server_.Text(memo->Handle()), "edited");
}

TEST_F(Forms, PopupMenuShowsItsItemsAtThePointAndAChoiceClicksTheItem) {
  TPopupMenu* popup = new TPopupMenu(form_);
  TMenuItem* a = new TMenuItem(form_);
  TMenuItem* b = new TMenuItem(form_);
  a->SetCaption("A");
  a->SetChecked(true);
  b->SetCaption("B");
  popup->Items()->Add(a);
  popup->Items()->Add(b);
  int clicked = 0;
  b->SetOnClick([&](TObject* sender) {
    EXPECT_EQ(sender, b);
    ++clicked;
    // An error in a menu handler must be reported like any other and must not come out of
    // ChooseMenuItem.
    throw Exception("menu");
  });
  popup->Popup(300, 400);
  // The menu is an optional value, so the test stops here if none is open.
  ASSERT_TRUE(server_.Menu().has_value());
  EXPECT_EQ(server_.Menu()->point.x, 300);
  EXPECT_EQ(server_.Menu()->point.y, 400);
  ASSERT_EQ(server_.Menu()->entries.size(), 2u);
  EXPECT_TRUE(server_.Menu()->entries[0].checked);
  EXPECT_FALSE(server_.Menu()->entries[1].checked);
  EXPECT_TRUE(server_.ChooseMenuItem("B"));
  EXPECT_EQ(clicked, 1);
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  EXPECT_EQ(server_.MessageBoxes()[0].text, "menu.");
}

}  // namespace

TEST_F(Forms, RecreationKeepsTheNormalRectangleAndTheMaximizedState) {
  // Moves the form while it is still normal; this is the rectangle that has to outlast the
  // maximized state and both re-creations.
  server_.Move(form_->Handle(), 30, 40);
  server_.SetShowState(form_->Handle(), win::SW_SHOWMAXIMIZED);
  ASSERT_EQ(form_->WindowState(), wsMaximized);
  // The styles alternate, since setting the style the form already has would not change it, and
  // the ASSERT below wants a new window in each round.
  for (TFormStyle style : {fsStayOnTop, fsNormal}) {
    SCOPED_TRACE(style == fsStayOnTop ? "on top" : "normal");
    const win::HWND old = form_->Handle();
    form_->SetFormStyle(style);
    ASSERT_NE(form_->Handle(), old);
    EXPECT_TRUE(win::IsZoomed(form_->Handle()));
    EXPECT_EQ(form_->WindowState(), wsMaximized);
    EXPECT_EQ(server_.Window(form_->Handle()).showState, win::SW_SHOWMAXIMIZED);
    win::WINDOWPLACEMENT wp;
    win::GetWindowPlacement(form_->Handle(), &wp);
    // The form was made 200 x 150, so from 30, 40 the normal rectangle reaches to 230, 190.
    EXPECT_EQ(wp.rcNormalPosition.left, 30);
    EXPECT_EQ(wp.rcNormalPosition.top, 40);
    EXPECT_EQ(wp.rcNormalPosition.right, 230);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 190);
  }
  // Restoring puts the kept rectangle to use: the window has to return to it and not to the
  // maximized size.
  server_.SetShowState(form_->Handle(), win::SW_SHOWNORMAL);
  const win::RECT b = server_.Bounds(form_->Handle());
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.top, 40);
  EXPECT_EQ(b.right, 230);
  EXPECT_EQ(b.bottom, 190);
  EXPECT_EQ(form_->WindowState(), wsNormal);
}
