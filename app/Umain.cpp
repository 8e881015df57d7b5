#include "app/Umain.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/Umain.dfm.h"
#include "app/Umemo.h"
#include "app/Uplaying.h"
#include "app/Usavewave.h"
#include "platform/vcl/Application.h"
#include "platform/win/AppCommand.h"
#include "platform/win/AppFolders.h"
#include "platform/win/Files.h"
#include "platform/win/FolderAside.h"
#include "platform/win/FolderTree.h"
#include "platform/win/Messages.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "platform/win/Shell.h"

#ifndef ORVELLA_AUTHOR_URL
#define ORVELLA_AUTHOR_URL "https://orvella.example.org/"
#endif

namespace {
// The main window's smallest outer size.
constexpr int kSmallestWidth = 169;
constexpr int kSmallestHeight = 100;
// The longest the end of the program waits for the work folder to empty.
constexpr std::chrono::milliseconds kEmptyingLimit{800};
constexpr const char* kNothingToSave = "WAVで保存できる曲がありません (MIDIﾌｧｲﾙかﾚｺﾝﾎﾟｰｻﾞの曲を開いて下さい)";
}  // namespace

TFmain* Fmain = nullptr;
std::string AppDir;
std::string WorkDir;
std::int32_t Resetting = 0;
const char* const AuthorUrl = ORVELLA_AUTHOR_URL;

TFmain::TFmain(vcl::TComponent* owner) : vcl::TForm(owner) {
  vcl::ReadForm(*this, FmainFormData());
  DoCreate();
}

TFmain::~TFmain() {
  // The window goes before the components (the hooks see its WM_DESTROY),
  // and both go while this form's handlers still exist.
  if (mp != nullptr) SavePlaylist();
  if (restoreWindow_ != 0) win::DeallocateHWnd(restoreWindow_);
  DestroyHandle();
  DestroyComponents();
  if (Fmain == this) Fmain = nullptr;
}

void TFmain::FormCreate(vcl::TObject* /*Sender*/) {
  AppDir = win::ExtractFilePath(win::GetModuleFileName(nullptr));
  Resetting = 0;
  // AppDir + "TEST" for a program in a folder of its own, the user's cache
  // folder for an installed one; made here, and held while the program runs.
  WorkDir = win::TakeWorkFolder();
  ReadSettings();
  StartRestoringPlaylist();
}

void TFmain::FormResize(vcl::TObject* /*Sender*/) {
  if (Height() < kSmallestHeight) SetHeight(kSmallestHeight);
  if (Width() < kSmallestWidth) SetWidth(kSmallestWidth);
  LBfiles->SetWidth(Width() - 8);
  LBfiles->SetHeight(Height() - 51);
}

void TFmain::WndProc(win::TMessage& Message) {
  if (Message.Msg == win::WM_GETMINMAXINFO && Message.LParam != 0) {
    auto* limits = reinterpret_cast<win::MINMAXINFO*>(Message.LParam);
    limits->ptMinTrackSize = {kSmallestWidth, kSmallestHeight};
    Message.Result = 0;
    return;
  }
  if (Message.Msg == win::WM_APPCOMMAND) {
    try {
      AppCommand(win::GET_APPCOMMAND_LPARAM(Message.LParam), Message.WParam);
    } catch (...) {
      vcl::Application->HandleException(this);
    }
    Message.Result = 1;
    return;
  }
  vcl::TForm::WndProc(Message);
}

void TFmain::FormKeyDown(vcl::TObject* /*Sender*/, win::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == win::VK_ESCAPE) vcl::Application->Terminate();
}

void TFmain::BoptionClick(vcl::TObject* /*Sender*/) { PopupMenu1->Popup(Left(), Top()); }

void TFmain::N1Click(vcl::TObject* /*Sender*/) {
  if (N1->Checked()) {
    SetFormStyle(vcl::fsNormal);
    N1->SetChecked(false);
  } else {
    SetFormStyle(vcl::fsStayOnTop);
    N1->SetChecked(true);
  }
}

void TFmain::N2Click(vcl::TObject* /*Sender*/) {
  win::ShellExecute(Handle(), "OPEN", AuthorUrl, "", "", win::SW_SHOW);
}

// Stop, resume, exit and hide act on an open file only: a name whose Open
// failed has nothing to stop, and must not keep the program from ending.
void TFmain::BPauseClick(vcl::TObject* /*Sender*/) { StopPiece(); }

void TFmain::BPlayClick(vcl::TObject* /*Sender*/) { ResumePiece(); }

void TFmain::StopPiece() {
  ++actions_;
  if (mp->IsOpen()) mp->Stop();
}

void TFmain::ResumePiece() {
  ++actions_;
  if (mp->IsOpen()) {
    mp->Play();
  } else {
    ResumeRestoredPiece();
  }
}

void TFmain::Exit1Click(vcl::TObject* /*Sender*/) {
  ++actions_;
  SavePlaylist();  // while the piece is open, so that its position is kept
  if (mp->IsOpen()) {
    mp->Stop();
    mp->Close();
  }
  Close();
}

void TFmain::FormHide(vcl::TObject* /*Sender*/) {
  ++actions_;
  if (mp->IsOpen()) {
    mp->Stop();
    mp->Close();
  }
}

void TFmain::FormShow(vcl::TObject* /*Sender*/) { mp->Preload(); }

void TFmain::BgsresetClick(vcl::TObject* /*Sender*/) {
  ++actions_;
  SetCaption("リセット中です");
  mp->SetFileName(win::ProgramDataFile(AppDir, "GSReset.mid"));
  mp->Open();
  mp->Play();
  Resetting = 1;
}

void TFmain::NPlayingClick(vcl::TObject* /*Sender*/) {
  if (FPlaying == nullptr) vcl::Application->CreateForm(FPlaying);
  FPlaying->ShowInfo();
}

bool TFmain::CanSaveWave() const {
  const media::PlayerState state = mp->State();
  return state.open && state.kind == media::PieceKind::kMidi && Resetting == 0 &&
         mp->FileName() != win::ProgramDataFile(AppDir, "GSReset.mid");
}

void TFmain::NSaveWaveClick(vcl::TObject* /*Sender*/) {
  if (!CanSaveWave()) {
    vcl::Application->ShowException(kNothingToSave);
    return;
  }
  if (FSaveWave == nullptr) vcl::Application->CreateForm(FSaveWave);
  if (FSaveWave->Busy()) {
    FSaveWave->Show();
    return;
  }
  const std::string song = mp->FileName();
  SaveWaveDialog->SetFileName(win::ChangeFileExt(win::ExtractFileName(song), ".wav"));
  SaveWaveDialog->SetInitialDir(SaveWaveFolder(win::ExtractFilePath(song), WorkDir));
  if (!SaveWaveDialog->Execute(Handle())) return;
  media::RenderOptions options;
  options.soundFont = mp->SoundFont();
  options.reset = mp->ResetKind();
  switch (mp->LoopMode()) {
    case media::LoopMode::kOnce: options.loops = 0; break;
    case media::LoopMode::kTwice: options.loops = 2; break;
    case media::LoopMode::kFourTimes: options.loops = 4; break;
    case media::LoopMode::kForever: options.loops = media::RenderOptions::kMaxLoops; break;
  }
  FSaveWave->Start(song, SaveWaveDialog->FileName(), options);
}

std::string SaveWaveFolder(const std::string& SongFolder, const std::string& WorkFolder) {
  const std::string work = WorkFolder.empty() || WorkFolder.back() == '/' ? WorkFolder : WorkFolder + "/";
  if (work.empty() || SongFolder.compare(0, work.size(), work) != 0) return SongFolder;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string();
  std::string folder = home;
  return folder.back() == '/' ? folder : folder + "/";
}

int OrvellaMain() {
  vcl::TApplication* app = vcl::Application;
  try {
    app->Initialize();
    app->SetTitle("orvella");
    app->CreateForm(Fmain);
    app->CreateForm(FMemo);
    // The now-playing window is made when it is first asked for
    // (NPlayingClick): nothing of it is needed before then.
    app->Run();
  } catch (...) {
    app->HandleException(app);
    app->DestroyForms();
    EmptyWorkFolderAtTheEnd();
    return 1;
  }
  app->DestroyForms();
  EmptyWorkFolderAtTheEnd();
  return 0;
}

void EmptyWorkFolderAtTheEnd() {
  // The previous archives' files moved aside at a drop go in either case;
  // what is left of them stays for the next start to remove.
  const auto start = std::chrono::steady_clock::now();
  win::FinishFoldersAside(kEmptyingLimit);
  if (WorkDir.empty() || win::TheProgramFolders().portable) return;
  // What did not go by then stays until the next archive empties the folder.
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  win::EmptyFolderTreeWithin(WorkDir, std::max(kEmptyingLimit - spent, std::chrono::milliseconds(0)));
}

win::HWND MainWindowHandle() { return Fmain != nullptr && Fmain->HandleAllocated() ? Fmain->Handle() : 0; }

namespace {

// A form's placement stored now, when its saver keeps one.
void SavePlacementNow(vcl::TForm* form, TKSavePosIni* saver) {
  if (form == nullptr || !form->HandleAllocated() || saver == nullptr || !saver->SaveBounds()) return;
  try {
    saver->SavePosition();
  } catch (...) {
    // The program is ending without its windows: nothing is left to report to.
  }
}

}  // namespace

void SaveMainWindowPlacement() {
  if (Fmain == nullptr) return;
  SavePlacementNow(Fmain, Fmain->KSavePosIni1);
  if (FPlaying != nullptr) SavePlacementNow(FPlaying, FPlaying->KSavePosIni1);
}
