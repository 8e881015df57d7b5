// The INI position saver on the real file beside the executable (this test
// executable's path with ".ini"). Every test starts without that file; the
// tests run one at a time, as they share it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../HookTestSupport.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

using namespace vcl;

namespace {

// Runs forms with an INI position saver through start, move and exit, and checks where they come
// back, what the file then holds and what is reported when writing fails. A test hands the form's
// name and its save flag over in two function statics, because CreateForm is given only the form
// pointer and the constructor has to read them from somewhere. Both must therefore be set before
// Open creates the form. DestroyForms makes the saver write, so stored values are read only after
// it.
std::string& NextName() {
  static std::string name;
  return name;
}
// Outlives the single test, like the name, so SetUp puts it back to true after a test that
// switched it off.
bool& NextSaveBounds() {
  static bool save = true;
  return save;
}

// A form designed at 100, 100 with 300 x 200 with its INI saver.
class TIniForm : public TForm {
 public:
  explicit TIniForm(TComponent* owner) : TForm(owner) {
    // The name is taken from the static at this moment, and the key in the file follows from it: a
    // form opened as Fmain is stored under Fmain.Bounds.
    ReadForm(*this, TFormData<TIniForm>{NextName(),
                                        [](TIniForm& f) { f.SetBounds(100, 100, 300, 200); },
                                        {Component<TKSavePosIni>("KSavePosIni1", &TIniForm::saver,
                                                                 [](TIniForm&, TKSavePosIni& c) {
                                                                   c.SetResumeIconic(false);
                                                                   // Read while the form is being built; changing the
                                                                   // static later does not reach a form that is already
                                                                   // open.
                                                                   c.SetSaveBounds(NextSaveBounds());
                                                                 })}});
  }
  TKSavePosIni* saver = nullptr;
};

class SavePosIniTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    // The saver is never told this path. It has to arrive at the same one by itself, or the tests
    // would look at a different file.
    path_ = win::ChangeFileExt(win::GetModuleFileName(nullptr), ".ini");
    // Also takes away a folder, a fifo or a link at this place; a link is removed itself and not
    // followed.
    std::filesystem::remove_all(path_);
    NextSaveBounds() = true;
  }
  void TearDown() override {
    HookTest::TearDown();
    std::filesystem::remove_all(path_);
  }

  // The name goes in before CreateForm because the constructor reads it. The application destroys
  // the form in DestroyForms, so the returned pointer must not be used after that.
  TIniForm* Open(const std::string& name) {
    NextName() = name;
    TIniForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    return form;
  }

  std::string Stored(const std::string& key) const {
    return TIniFile(path_).ReadString("Bounds", key, "<none>");
  }

  // The temporary stream is closed at the end of the statement, so the text is in the file when
  // Write returns.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  std::string path_;
};

}  // namespace

TEST_F(SavePosIniTest, FirstRunCreatesTheFileAndTheNextRunComesBackThere) {
  TIniForm* form = Open("Fmain");
  EXPECT_EQ(server_.Bounds(form->Handle()).left, 100);
  // Opening alone writes nothing; the file appears at exit.
  EXPECT_FALSE(std::filesystem::exists(path_));
  server_.Move(form->Handle(), 40, 50);
  Application->DestroyForms();
  // The last four numbers are left, top, right and bottom. The move to 40, 50 keeps the designed
  // 300 x 200, so right is 40 + 300 = 340 and bottom is 50 + 200 = 250.
  EXPECT_EQ(Stored("Fmain.Bounds"), "0,-1,-1,-1,-1,40,50,340,250");

  form = Open("Fmain");
  const win::RECT b = server_.Bounds(form->Handle());
  EXPECT_EQ(b.left, 40);
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.right, 340);
  EXPECT_EQ(b.bottom, 250);
}

TEST_F(SavePosIniTest, TwoFormsKeepTheirOwnKeysAndOtherLinesStay) {
  Write(path_, "; kept\r\n[Other]\r\nx=1\r\n");
  TIniForm* main = Open("Fmain");
  TIniForm* memo = Open("FMemo");
  server_.Move(main->Handle(), 1, 2);
  server_.Move(memo->Handle(), 3, 4);
  Application->DestroyForms();
  EXPECT_EQ(Stored("Fmain.Bounds"), "0,-1,-1,-1,-1,1,2,301,202");
  EXPECT_EQ(Stored("FMemo.Bounds"), "0,-1,-1,-1,-1,3,4,303,204");
  EXPECT_EQ(TIniFile(path_).ReadString("Other", "x", ""), "1");
}

TEST_F(SavePosIniTest, SaveBoundsFalseNeitherReadsNorWrites) {
  Write(path_, "[Bounds]\r\nFmain.Bounds=0,-1,-1,-1,-1,50,60,250,260\r\n");
  // The file holds left 50, so a start at 100 shows that it was not read, and the old value after
  // the move to 7, 7 shows that it was not written.
  NextSaveBounds() = false;
  TIniForm* form = Open("Fmain");
  EXPECT_EQ(server_.Bounds(form->Handle()).left, 100);
  server_.Move(form->Handle(), 7, 7);
  Application->DestroyForms();
  EXPECT_EQ(Stored("Fmain.Bounds"), "0,-1,-1,-1,-1,50,60,250,260");
}

TEST_F(SavePosIniTest, UnreadableOrGarbageFileStillStartsAtTheDesignedPlace) {
  struct Row {
    const char* name;
    void (*make)(const std::string& path);
  };
  // The garbage row gives its length explicitly, so the zero byte in the middle does not end the
  // text.
  const Row rows[] = {
      {"empty", [](const std::string& p) { Write(p, ""); }},
      {"garbage", [](const std::string& p) { Write(p, std::string("\x01\xff[Bo\0unds\n=\n\n,,,,", 16)); }},
      {"no value", [](const std::string& p) { Write(p, "[Bounds]\nFmain.Bounds=\n"); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(path_);
    row.make(path_);
    // What is printed here is thrown away, and the message boxes are cleared below: this test is
    // about the start only, and no row may leave anything for the next.
    testing::internal::CaptureStderr();
    TIniForm* form = Open("Fmain");
    EXPECT_EQ(server_.Bounds(form->Handle()).left, 100);
    EXPECT_EQ(form->WindowState(), wsNormal);
    Application->DestroyForms();
    testing::internal::GetCapturedStderr();
    server_.ClearMessageBoxes();
  }
}

TEST_F(SavePosIniTest, WriteThatFailsAtExitIsReportedNotLost) {
  // The path is still free while the form starts and is blocked only afterwards, so the failure
  // can come only from the write at exit.
  Open("Fmain");
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directory(path_);
  testing::internal::CaptureStderr();
  Application->DestroyForms();
  const std::string failure = FormatMessage(msg::IniWriteError, path_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvella: " + failure + "\n");
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  EXPECT_EQ(server_.MessageBoxes()[0].text, ErrorReportText(failure));
  EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
}

TEST_F(SavePosIniTest, ReadOnlyFileIsReportedOnceAStderrLineAtEverySave) {
  Write(path_, "[Bounds]\r\nFmain.Bounds=0,-1,-1,-1,-1,50,60,350,260\r\n");
  // The owner may still read, so the form starts at the stored 50 and only saving fails.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  TIniForm* form = Open("Fmain");
  EXPECT_EQ(server_.Bounds(form->Handle()).left, 50);
  testing::internal::CaptureStderr();
  // Every always-on-top switch re-creates the window, and each re-creation
  // saves.
  for (TFormStyle style : {fsStayOnTop, fsNormal, fsStayOnTop}) {
    form->SetFormStyle(style);
    Application->ProcessMessages();
  }
  Application->DestroyForms();
  const std::string line = "orvella: " + FormatMessage(msg::IniWriteError, path_) + "\n";
  // Three style switches and the exit make four saves: four equal lines, but a single message box.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line + line);
  EXPECT_EQ(server_.MessageBoxes().size(), 1u);
}

TEST_F(SavePosIniTest, NoRegularFileAtTheIniPlaceIsPassedOverAtStartAndReportedOnceWhenSaving) {
  struct Row {
    const char* name;
    void (*make)(const std::string& path);
  };
  // Both would hang a plain read: opening a fifo blocks until a writer comes, and /dev/zero has no
  // end.
  const Row rows[] = {
      {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
      {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(path_);
    row.make(path_);
    // A read that never ends fails the test rather than hanging it.
    ::alarm(20);
    TIniForm* form = Open("Fmain");
    EXPECT_EQ(server_.Bounds(form->Handle()).left, 100);
    testing::internal::CaptureStderr();
    form->SetFormStyle(fsStayOnTop);
    Application->ProcessMessages();
    Application->DestroyForms();
    ::alarm(0);
    const std::string line = "orvella: " + FormatMessage(msg::IniWriteError, path_) + "\n";
    // One save comes from the style switch and one from the exit, hence two lines and one box.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    EXPECT_EQ(server_.MessageBoxes().size(), 1u);
    server_.ClearMessageBoxes();
    // The application remembers that the failure was already shown; without this reset the second
    // row would get no message box.
    Application->ResetReported();
  }
}
