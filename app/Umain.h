// The main window: a narrow, always-on-top tool window with five buttons
// above the file list, and the program's start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/PlayOrder.h"
#include "hooks/DROPDST.h"
#include "hooks/KSavePos.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/NowPlaying.h"
#include "platform/media/PlayMode.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TFmain : public vcl::TForm {
 public:
  // Loads the form data (Umain.dfm.h), then raises OnCreate (FormCreate).
  explicit TFmain(vcl::TComponent* owner);
  ~TFmain() override;

  // Components, in form order (see Umain.dfm.h).
  vcl::TMediaPlayer* mp = nullptr;
  vcl::TButton* BNext = nullptr;
  vcl::TListBox* LBfiles = nullptr;
  vcl::TButton* BPrev = nullptr;
  vcl::TButton* BPause = nullptr;
  vcl::TButton* BPlay = nullptr;
  vcl::TButton* Boption = nullptr;
  TDropDst* DropDst1 = nullptr;
  vcl::TPopupMenu* PopupMenu1 = nullptr;
  vcl::TMenuItem* N1 = nullptr;
  vcl::TMenuItem* Exit1 = nullptr;
  vcl::TMenuItem* N2 = nullptr;
  vcl::TMenuItem* Bgsreset = nullptr;
  vcl::TMenuItem* NPlaying = nullptr;
  vcl::TMenuItem* NSaveWave = nullptr;
  vcl::TMenuItem* NOutput = nullptr;
  vcl::TMenuItem* NOutputBuiltIn = nullptr;
  vcl::TMenuItem* NOutputB = nullptr;
  vcl::TMenuItem* NOutputBSame = nullptr;
  vcl::TMenuItem* NSoundFont = nullptr;
  vcl::TMenuItem* NReset = nullptr;
  vcl::TMenuItem* NResetGs = nullptr;
  vcl::TMenuItem* NResetGm = nullptr;
  vcl::TMenuItem* NResetXg = nullptr;
  vcl::TMenuItem* NResetNone = nullptr;
  vcl::TMenuItem* NResetAuto = nullptr;
  vcl::TMenuItem* NLoop = nullptr;
  vcl::TMenuItem* NLoop2 = nullptr;
  vcl::TMenuItem* NLoop4 = nullptr;
  vcl::TMenuItem* NLoopForever = nullptr;
  vcl::TMenuItem* NLoopOff = nullptr;
  vcl::TMenuItem* NPanic = nullptr;
  vcl::TMenuItem* NPlayMode = nullptr;
  vcl::TMenuItem* NModeStop = nullptr;
  vcl::TMenuItem* NModeContinuous = nullptr;
  vcl::TMenuItem* NModeRepeatAll = nullptr;
  vcl::TMenuItem* NModeRepeatOne = nullptr;
  vcl::TMenuItem* NModeShuffle = nullptr;
  vcl::TMenuItem* NRestoreList = nullptr;
  vcl::TOpenDialog* OpenFontDialog = nullptr;
  vcl::TSaveDialog* SaveWaveDialog = nullptr;
  TKSavePosIni* KSavePosIni1 = nullptr;

  // Records AppDir and the work folder (WorkDir), clears Resetting and makes
  // sure the work folder exists.
  void FormCreate(vcl::TObject* Sender);
  // Keeps the window at least 169 x 100 and fits the list under the buttons.
  void FormResize(vcl::TObject* Sender);
  // Tells the desktop that smallest size (WM_GETMINMAXINFO), so that a frame
  // drag stops at it; runs the commands of the desktop's media controls
  // (WM_APPCOMMAND, AppCommand.h); every other message goes to the form as
  // before.
  void WndProc(win::TMessage& Message) override;
  // Esc ends the program, whichever control has the focus.
  void FormKeyDown(vcl::TObject* Sender, win::WORD& Key, vcl::TShiftState Shift);
  // Shows PopupMenu1 with its top-left corner at the window's top-left corner.
  void BoptionClick(vcl::TObject* Sender);
  // Switches always-on-top (which re-creates the window) and N1's check mark.
  void N1Click(vcl::TObject* Sender);
  // Opens the author's page (AuthorUrl) with the desktop's browser.
  void N2Click(vcl::TObject* Sender);
  // "停止" and "再開": StopPiece and ResumePiece.
  void BPauseClick(vcl::TObject* Sender);
  void BPlayClick(vcl::TObject* Sender);
  // "終了": stops and closes the player, then closes the window.
  void Exit1Click(vcl::TObject* Sender);
  // The window is hidden: stops and closes the player.
  void FormHide(vcl::TObject* Sender);
  // The window is shown: the player starts loading its SoundFont, so that
  // the first dropped piece does not wait for it.
  void FormShow(vcl::TObject* Sender);
  // Plays GSReset.mid (beside the executable, or in ../share/orvella of an
  // installed program); the caption tells the reset.
  void BgsresetClick(vcl::TObject* Sender);
  // "再生情報": shows the now-playing window (Uplaying.h).
  void NPlayingClick(vcl::TObject* Sender);
  // "WAVで保存...": renders the open MIDI or Recomposer piece into a WAV
  // file the user names (Usavewave.h), with the player's SoundFont, reset
  // and loops (無限 as orvella-render's most). The dialog proposes the
  // song's name with .wav in the song's folder; for a song unpacked into
  // the work folder, which is emptied, in the user's home instead. With no
  // such piece (none, a WAV file) the item is disabled, and refused with a
  // box should it come anyway.
  void NSaveWaveClick(vcl::TObject* Sender);
  // Whether the open piece can be saved as WAV: a MIDI or Recomposer song
  // (not a WAV file, not the GS reset).
  bool CanSaveWave() const;
  // The end of a play request: ends a GS reset; the natural end of a piece
  // plays on as the play mode says (UmainPlayModes.cpp). Stops, drops,
  // closing, errors and the reset start nothing.
  void mpNotify(vcl::TObject* Sender);

  // The player's commands, one entry each for every window and service that
  // gives them (the buttons, the desktop's media keys).
  // "次" and "前": the entry after or before the selected one (in shuffle,
  // along the shuffled order).
  void PlayNext();
  void PlayPrevious();
  // "停止" stops the player where it is, "再開" plays on (from the start
  // after the end); "停止" does nothing while the player has no file name,
  // "再開" then plays a restored list's selected piece from where it stood.
  void StopPiece();
  void ResumePiece();
  // The open piece moved to `ms` from its start, playing or stopped; nothing
  // without an open piece.
  void SeekTo(std::int64_t ms);
  // The play mode (the submenu "再生モード", [Settings] PlayMode=): written
  // at once, in effect from the next end of a piece.
  media::PlayMode PlayMode() const { return order_.Mode(); }
  void SetPlayMode(media::PlayMode mode);
  // One of the five items of "再生モード".
  void NPlayModeClick(vcl::TObject* Sender);
  // What plays now, for the desktop's media controls.
  media::NowPlaying NowPlaying() const;

  // The player's settings (UmainSettings.cpp), kept in the INI file's
  // [Settings] section: OutputPort (a port name; empty: the built-in synth),
  // SoundFont (a path; empty: the default), Reset (GS, GM, XG, None or Auto),
  // ResetSettle (milliseconds after the reset before a piece's first message
  // to a port, default 50) and SysExGap (milliseconds after each System
  // Exclusive message over 128 bytes to a port, default 40), both 0-1000,
  // PlayMode (Stop, Continuous, RepeatAll, RepeatOne or Shuffle) and Volume
  // (0 to 100, percent; default 100).
  // Read at start; the environment variables ORVELLA_MIDI_PORT,
  // ORVELLA_SOUNDFONT and ORVELLA_RESET win over them. A choice in the menu
  // takes effect from the next piece and is written at once.
  void ReadSettings();
  // The menu opens: the output submenu lists the ports found now, and the
  // chosen output, reset and play mode are checked.
  void PopupMenu1Popup(vcl::TObject* Sender);
  // "内蔵シンセサイザー" or a port of "出力先".
  void NOutputClick(vcl::TObject* Sender);
  // "ポートAと同じ" or a port of "出力先 (ポートB)": where port B of a
  // two-port song goes when a port is the output (OutputPortB).
  void NOutputBClick(vcl::TObject* Sender);
  // "サウンドフォント...": a file dialog in the current SoundFont's folder.
  void NSoundFontClick(vcl::TObject* Sender);
  // One of the five items of "リセット方式".
  void NResetClick(vcl::TObject* Sender);
  // One of the four items of "ループ": how a song's loop plays.
  void NLoopClick(vcl::TObject* Sender);
  // "パニック": every note of the output cut at once, the piece playing on.
  void NPanicClick(vcl::TObject* Sender);
  // The volume in percent (clamped to 0 to 100): the player's at once (the
  // piece playing included) and written as [Settings] Volume= when it
  // changes; read at start (default 100). For the controls that set it.
  void ChangeVolume(int percent);

  // The play list kept between runs (UmainSavedList.cpp): "前回のリストを開く"
  // switches it ([Settings] RestoreList=1 or 0, on by default); turned off,
  // the kept list is removed. SavePlaylist writes the list, its selection and
  // the selected piece's position, once, at the end of the program (the
  // first of 終了, the form destroyed, the display lost).
  void NRestoreListClick(vcl::TObject* Sender);
  void SavePlaylist();
  // Where the restored list's selected piece stood when it was kept (ms; 0
  // when nothing was restored, or once it has been resumed).
  long long RestoredPositionMs() const { return restoredPositionMs_; }

  // The play list (UmainPlaylist.cpp). A drop of one item: a folder fills
  // the list with its MIDI files, an archive is unpacked into the work
  // folder and listed, any other file plays at once. A drop of several: the
  // list becomes the items in their order (a file as its full path, a folder
  // (whatever its name) as its MIDI files, an archive as one entry, unpacked
  // when it is opened) and the first piece among them plays.
  void DropDst1FileDrop(vcl::TObject* Sender, vcl::TStrings* Files, int X, int Y);
  // "次", "前" (PlayNext, PlayPrevious); the user's selection in the list
  // opens that entry.
  void BNextClick(vcl::TObject* Sender);
  void BPrevClick(vcl::TObject* Sender);
  void LBfilesClick(vcl::TObject* Sender);

 private:
  // Unpacks an archive into the work folder, lists the work folder and, when
  // a MIDI file was found, selects entry 0 and opens it if it is MIDI. Into
  // a work folder just emptied (`emptied`), an LZH archive's first piece
  // plays ahead of the rest (PlayFirstPieceAhead).
  void ExtractArchive(const std::string& ArchivePath, bool emptied);
  // Plays a MIDI or WAV entry, shows a text entry in the viewer, or unpacks a
  // nested LZH entry into the work folder and lists it again; an archive
  // entry of a drop of several items is unpacked as a drop of it alone.
  void OpenEntry(const std::string& Entry);
  // Selects entry `index` and opens it; a piece that plays is recorded as
  // the list's, one that fails is passed over by playing on. Raises what
  // opening raises.
  void OpenListEntry(int index);
  // Selects entry `index`, whose piece plays already (opened ahead of the
  // listing), and records it as the list's as OpenListEntry would have.
  void TakeOverListEntry(int index);
  // Before an LZH archive is unpacked into the emptied work folder: the MIDI
  // member its listing will put first (app/FirstListedPiece.h) unpacked alone into the work folder,
  // opened and played. Returns its entry (its path below the work folder)
  // and sets `piece` to its open, or returns "" with nothing changed but
  // what was unpacked when the members do not tell it, it cannot be unpacked
  // or it does not open.
  std::string PlayFirstPieceAhead(const std::string& ArchivePath, unsigned& piece);
  // A dropped archive: the work folder emptied, the archive unpacked into
  // it and listed.
  void DropArchive(const std::string& path);
  // The drop of several items.
  void DropItems(const std::vector<std::string>& items);
  // One WM_APPCOMMAND: play, pause, stop (a pause back at the start),
  // next, previous, seek, volume, the play mode, raise, quit.
  void AppCommand(win::WORD command, win::WPARAM argument);
  // After the natural end of the piece of open `piece`: the next entry as
  // the play mode says, passing over entries that fail (each told in its
  // error box).
  void PlayOn(unsigned piece);
  // The play order, brought up to date with the list.
  app::PlayOrder& Order();
  // Appends the work folder's MIDI, RCP, text and LZH files, relative to the
  // work folder; returns the number of MIDI files.
  std::int32_t ListWorkFolder();
  // Once a piece of the list is open: its title (when the song has one)
  // joins its entry's tooltip, as the first line above the whole path.
  void TipWithTitle(const std::string& Entry, const std::string& Full);
  void WriteSetting(const std::string& key, const std::string& value);
  // At start: reads RestoreList and, when on, restores the kept list once
  // the window is on screen (unless a drop or a command came first).
  void StartRestoringPlaylist();
  void RestorePlaylist();
  // "再開" with nothing open, the restored entry still selected: its piece
  // plays on from where it stood when the list was kept.
  void ResumeRestoredPiece();

  // The ports of the output submenu, made anew each time the menu opens.
  std::vector<std::unique_ptr<vcl::TMenuItem>> portItems_;
  std::vector<std::unique_ptr<vcl::TMenuItem>> portBItems_;

  app::PlayOrder order_;
  std::uint64_t orderVersion_ = 0;  // the list's entries order_ was given (0: none)
  // The open (TMediaPlayer::State().piece) of the list's entry listEntry_
  // that plays, and of a single dropped file that plays; 0: none.
  unsigned listPiece_ = 0;
  int listEntry_ = -1;
  unsigned dropPiece_ = 0;
  // Counts the user's commands and drops: playing on that waited in an
  // error box gives way to one that came meanwhile.
  unsigned actions_ = 0;
  // The kept list: written already; still to come back (its message posted
  // to restoreWindow_, a utility window of this form's); the restored
  // piece's entry and position.
  bool listSaved_ = false;
  bool restorePending_ = false;
  win::HWND restoreWindow_ = 0;
  long long restoredPositionMs_ = 0;
  int restoredEntry_ = -1;
};

extern TFmain* Fmain;

// The executable's folder with its trailing separator; set in FormCreate.
extern std::string AppDir;
// The work folder archives are unpacked into, without a trailing separator:
// AppDir + "TEST" for a program in a folder of its own, else (installed)
// $XDG_CACHE_HOME/orvella/TEST (win::TakeWorkFolder, which also keeps a second
// program from sharing it). Set in FormCreate.
extern std::string WorkDir;
// 1 while the GS reset file plays, else 0.
extern std::int32_t Resetting;

// Where the dialog of "WAVで保存..." starts for a song in `SongFolder` (with
// its trailing "/"): that folder, or the user's home (with its "/"; empty
// when unknown) for a song inside the work folder `WorkFolder`.
std::string SaveWaveFolder(const std::string& SongFolder, const std::string& WorkFolder);

// The author's home page, a setting of the build (ORVELLA_AUTHOR_URL).
extern const char* const AuthorUrl;

// The program: initialise the application, title it "orvella", create the
// main window and the text viewer, run the message loop, then free the forms.
// Returns the exit code. The window server must be set before.
int OrvellaMain();

// The main window's handle while it has one; 0 before it is made and after
// it is gone.
win::HWND MainWindowHandle();

// The installed program's work folder (in the user's cache) is emptied when
// the program ends, waiting for it and for the earlier archives' files that
// drops moved aside at most 0.8 s in all: what is left then stays until the
// next archive (the files moved aside until the next start). A program in a
// folder of its own keeps its work folder as it is. Nothing outside the
// work folder and its folders aside is touched.
void EmptyWorkFolderAtTheEnd();

// What the main window plays now (empty while there is none), for the
// platform's services; lives as long as the program.
const media::NowPlayingSource& MainWindowNowPlaying();

// Keeps the main window's play list now (TFmain::SavePlaylist): for an end
// of the program that destroys no window (the display lost).
void SaveMainWindowPlaylist();

// Stores the main window's placement now, as its position saver does when
// the window is destroyed, and the now-playing window's once it has been
// shown: for an end of the program that destroys no window (the display
// lost). Does nothing without a main window; a failure to write is not
// reported.
void SaveMainWindowPlacement();
