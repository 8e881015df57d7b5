// Form data of the main window Fmain: its own stored properties, then its
// components in form order. The order matters: the components are created
// and their properties set in this order, and Loaded runs in this order, so
// the drop target's hook goes in before the position saver's.
//
// Form order: mp (media player), BNext, LBfiles, BPrev, BPause, BPlay,
// Boption, DropDst1 (drop target), PopupMenu1 with N1, Exit1, N2, Bgsreset,
// NPlaying, NSaveWave, NOutput (its submenu: NOutputBuiltIn, then the ports found when the menu
// opens), NOutputB (its submenu: NOutputBSame, then the ports), NSoundFont, NReset (its submenu: NResetGs,
// NResetGm, NResetXg, NResetNone, NResetAuto), NLoop (its submenu: NLoop2, NLoop4, NLoopForever, NLoopOff),
// NPanic, NPlayMode (its submenu: NModeStop, NModeContinuous, NModeRepeatAll, NModeRepeatOne, NModeShuffle),
// NRestoreList, OpenFontDialog, SaveWaveDialog, KSavePosIni1 (position saver). Sizes are outer sizes in
// pixels.
#pragma once

#include "app/Umain.h"

// Returns the data from which the TFmain constructor builds the window: the form's name, a
// function that sets the form's own properties, and a list pairing a component's name and TFmain
// member with a function that sets it up. The setup functions run later against the real form, and
// bind its methods as event handlers. They also read members filled by earlier entries: a menu
// item dereferences PopupMenu1 or its parent item, so a parent must stand before its children in
// the list. The local helpers hold the steps that buttons, top-level items, submenu items and play
// modes share.
inline vcl::TFormData<TFmain> FmainFormData() {
  using namespace vcl;
  auto button = [](TFmain& f, TButton& c, int left, const char* caption) {
    c.SetParent(&f);
    // The buttons start 32 pixels apart but are 33 wide, so neighbours share one column of border.
    // The last one, at 128, ends at 161, which is also the width of the file list.
    c.SetBounds(left, 0, 33, 25);
    c.SetCaption(caption);
    // Copies the font the form has at this moment, so the form's own properties have to be set
    // before its buttons.
    c.SetFont(f.Font());
  };
  auto item = [](TFmain& f, TMenuItem& c, const char* caption) {
    c.SetCaption(caption);
    // Adds at the end of the menu, so the order of the entries below is the order the user sees.
    // An entry moved in the list moves in the menu too.
    f.PopupMenu1->Items()->Add(&c);
  };
  auto subitem = [](TFmain& f, TMenuItem& parent, TMenuItem& c, const char* caption,
                    void (TFmain::*click)(TObject*)) {
    c.SetCaption(caption);
    // The binding carries the form and the method but not the item. Where several items share one
    // handler, it can tell which was clicked only from its Sender.
    c.SetOnClick(Bind(&f, click));
    parent.Add(&c);
  };
  // Takes subitem by value, as the setup functions below take their helpers: they are returned
  // inside the form data and run after this function's locals are gone, so a capture by reference
  // would dangle.
  auto mode = [subitem](TFmain& f, TMenuItem& c, const char* caption) {
    subitem(f, *f.NPlayMode, c, caption, &TFmain::NPlayModeClick);
    // The modes exclude one another, hence the radio mark. None is checked here; the mark is set
    // when the menu opens, from the mode then in force.
    c.SetRadioItem(true);
  };
  return TFormData<TFmain>{
      "Fmain",
      [](TFmain& f) {
        f.SetBorderStyle(bsSizeToolWin);
        // 169 x 100 is also the smallest size that FormResize and WndProc allow, so the window
        // starts at its minimum. A new size here has to agree with theirs.
        f.SetBounds(152, 585, 169, 100);
        f.SetCaption("Orvella 1.33");
        // Set before the components are made, because the button helper copies it. The full-width
        // letters belong to the font's name; typed in ASCII they would name another font.
        f.SetFont(TFont{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET});
        // Has to agree with the check mark N1 starts with below, since N1Click switches the two
        // together.
        f.SetFormStyle(fsStayOnTop);
        // Lets the form see a key before the focused control does. Without it, Esc pressed in the
        // list or on a button would not reach FormKeyDown.
        f.SetKeyPreview(true);
        // Only bound here. The constructor raises OnCreate after the form data is loaded, so
        // FormCreate can use the components listed further down.
        f.SetOnCreate(Bind(&f, &TFmain::FormCreate));
        f.SetOnKeyDown(Bind(&f, &TFmain::FormKeyDown));
        f.SetOnResize(Bind(&f, &TFmain::FormResize));
        f.SetOnHide(Bind(&f, &TFmain::FormHide));
        f.SetOnShow(Bind(&f, &TFmain::FormShow));
      },
      {
          Component<TMediaPlayer>("mp", &TFmain::mp,
                                  [](TFmain& f, TMediaPlayer& c) {
                                    c.SetBounds(8, 48, 113, 30);
                                    // The window's own buttons and menu command the player, so its
                                    // panel stays hidden. Its bounds overlap those of the list
                                    // (from 48 down, where the list spans 24 to 73).
                                    c.SetVisible(false);
                                    c.SetOnNotify(Bind(&f, &TFmain::mpNotify));
                                  }),
          Component<TButton>("BNext", &TFmain::BNext,
                             [button](TFmain& f, TButton& c) {
                               // "次" is the leftmost button, with "前" to its right at 32.
                               button(f, c, 0, "次");
                               c.SetOnClick(Bind(&f, &TFmain::BNextClick));
                             }),
          Component<TListBox>("LBfiles", &TFmain::LBfiles,
                              [](TFmain& f, TListBox& c) {
                                c.SetParent(&f);
                                // Starts at 24 while the buttons reach down to 25, so the edges
                                // overlap by one row. These are only the starting bounds:
                                // FormResize fits the list again.
                                c.SetBounds(0, 24, 161, 49);
                                c.SetFont(TFont{"ＭＳ Ｐゴシック", 11, win::SHIFTJIS_CHARSET});
                                // Equals the font's 11, so change the two together. The starting
                                // height of 49 has room for at most four whole rows (44).
                                c.SetItemHeight(11);
                                c.SetOnClick(Bind(&f, &TFmain::LBfilesClick));
                              }),
          Component<TButton>("BPrev", &TFmain::BPrev,
                             [button](TFmain& f, TButton& c) {
                               button(f, c, 32, "前");
                               c.SetOnClick(Bind(&f, &TFmain::BPrevClick));
                             }),
          Component<TButton>("BPause", &TFmain::BPause,
                             [button](TFmain& f, TButton& c) {
                               // The caption says stop although the member is named for a pause:
                               // the piece keeps its position, and "再開" goes on from there.
                               button(f, c, 64, "停止");
                               c.SetOnClick(Bind(&f, &TFmain::BPauseClick));
                             }),
          Component<TButton>("BPlay", &TFmain::BPlay,
                             [button](TFmain& f, TButton& c) {
                               button(f, c, 96, "再開");
                               c.SetOnClick(Bind(&f, &TFmain::BPlayClick));
                             }),
          Component<TButton>("Boption", &TFmain::Boption,
                             [button](TFmain& f, TButton& c) {
                               button(f, c, 128, "設定");
                               // The menu is not attached to the form in this data; it is this
                               // click that brings it up.
                               c.SetOnClick(Bind(&f, &TFmain::BoptionClick));
                             }),
          Component<TDropDst>("DropDst1", &TFmain::DropDst1,
                              [](TFmain& f, TDropDst& c) {
                                c.SetTarget(htForm);
                                // One drop arrives as one call with the whole list of files, which
                                // lets the handler treat a single item differently from several.
                                c.SetOnFileDrop(Bind(&f, &TFmain::DropDst1FileDrop));
                              }),
          Component<TPopupMenu>(
              "PopupMenu1", &TFmain::PopupMenu1,
              [](TFmain& f, TPopupMenu& c) { c.SetOnPopup(Bind(&f, &TFmain::PopupMenu1Popup)); }),
          Component<TMenuItem>("N1", &TFmain::N1,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "常に一番上に表示");
                                 // Matches the fsStayOnTop style set on the form above.
                                 c.SetChecked(true);
                                 c.SetOnClick(Bind(&f, &TFmain::N1Click));
                               }),
          Component<TMenuItem>("Exit1", &TFmain::Exit1,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "終了");
                                 c.SetOnClick(Bind(&f, &TFmain::Exit1Click));
                               }),
          Component<TMenuItem>("N2", &TFmain::N2,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "ルミノクのページに行く");
                                 c.SetOnClick(Bind(&f, &TFmain::N2Click));
                               }),
          Component<TMenuItem>("Bgsreset", &TFmain::Bgsreset,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "GSReset");
                                 c.SetOnClick(Bind(&f, &TFmain::BgsresetClick));
                               }),
          Component<TMenuItem>("NPlaying", &TFmain::NPlaying,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "再生情報");
                                 c.SetOnClick(Bind(&f, &TFmain::NPlayingClick));
                               }),
          Component<TMenuItem>("NSaveWave", &TFmain::NSaveWave,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "WAVで保存...");
                                 c.SetOnClick(Bind(&f, &TFmain::NSaveWaveClick));
                               }),
          Component<TMenuItem>("NOutput", &TFmain::NOutput,
                               [item](TFmain& f, TMenuItem& c) { item(f, c, "出力先"); }),
          Component<TMenuItem>("NOutputBuiltIn", &TFmain::NOutputBuiltIn,
                               [subitem](TFmain& f, TMenuItem& c) {
                                 // The fixed first entry of the submenu. The ports after it are
                                 // made anew at each opening and owned by portItems_, while this
                                 // item stays.
                                 subitem(f, *f.NOutput, c, "内蔵シンセサイザー", &TFmain::NOutputClick);
                               }),
          Component<TMenuItem>("NOutputB", &TFmain::NOutputB,
                               [item](TFmain& f, TMenuItem& c) { item(f, c, "出力先 (ポートB)"); }),
          Component<TMenuItem>("NOutputBSame", &TFmain::NOutputBSame,
                               [subitem](TFmain& f, TMenuItem& c) {
                                 // Built like the submenu of port A but with a handler of its own,
                                 // so that a choice here leaves port A's alone. Its ports are
                                 // owned by portBItems_.
                                 subitem(f, *f.NOutputB, c, "ポートAと同じ", &TFmain::NOutputBClick);
                               }),
          Component<TMenuItem>("NSoundFont", &TFmain::NSoundFont,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "サウンドフォント...");
                                 c.SetOnClick(Bind(&f, &TFmain::NSoundFontClick));
                               }),
          Component<TMenuItem>("NReset", &TFmain::NReset,
                               [item](TFmain& f, TMenuItem& c) { item(f, c, "リセット方式"); }),
          Component<TMenuItem>("NResetGs", &TFmain::NResetGs,
                               [subitem](TFmain& f, TMenuItem& c) {
                                 // The five reset items share NResetClick. A further reset kind
                                 // needs an entry here, a member in TFmain and a case in that
                                 // handler.
                                 subitem(f, *f.NReset, c, "GSリセット", &TFmain::NResetClick);
                               }),
          Component<TMenuItem>("NResetGm", &TFmain::NResetGm,
                               [subitem](TFmain& f, TMenuItem& c) {
                                 subitem(f, *f.NReset, c, "GMシステムオン", &TFmain::NResetClick);
                               }),
          Component<TMenuItem>("NResetXg", &TFmain::NResetXg,
                               [subitem](TFmain& f, TMenuItem& c) {
                                 subitem(f, *f.NReset, c, "XGシステムオン", &TFmain::NResetClick);
                               }),
          Component<TMenuItem>(
              "NResetNone", &TFmain::NResetNone,
              [subitem](TFmain& f, TMenuItem& c) { subitem(f, *f.NReset, c, "なし", &TFmain::NResetClick); }),
          Component<TMenuItem>(
              "NResetAuto", &TFmain::NResetAuto,
              [subitem](TFmain& f, TMenuItem& c) { subitem(f, *f.NReset, c, "自動", &TFmain::NResetClick); }),
          Component<TMenuItem>("NLoop", &TFmain::NLoop,
                               [item](TFmain& f, TMenuItem& c) { item(f, c, "ループ"); }),
          Component<TMenuItem>(
              "NLoop2", &TFmain::NLoop2,
              [subitem](TFmain& f, TMenuItem& c) { subitem(f, *f.NLoop, c, "2回", &TFmain::NLoopClick); }),
          Component<TMenuItem>(
              "NLoop4", &TFmain::NLoop4,
              [subitem](TFmain& f, TMenuItem& c) { subitem(f, *f.NLoop, c, "4回", &TFmain::NLoopClick); }),
          Component<TMenuItem>(
              "NLoopForever", &TFmain::NLoopForever,
              [subitem](TFmain& f, TMenuItem& c) { subitem(f, *f.NLoop, c, "無限", &TFmain::NLoopClick); }),
          Component<TMenuItem>("NLoopOff", &TFmain::NLoopOff,
                               [subitem](TFmain& f, TMenuItem& c) {
                                 subitem(f, *f.NLoop, c, "ループしない", &TFmain::NLoopClick);
                               }),
          Component<TMenuItem>("NPanic", &TFmain::NPanic,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "パニック");
                                 c.SetOnClick(Bind(&f, &TFmain::NPanicClick));
                               }),
          Component<TMenuItem>("NPlayMode", &TFmain::NPlayMode,
                               [item](TFmain& f, TMenuItem& c) { item(f, c, "再生モード"); }),
          Component<TMenuItem>("NModeStop", &TFmain::NModeStop,
                               [mode](TFmain& f, TMenuItem& c) { mode(f, c, "1曲ごとに止める"); }),
          Component<TMenuItem>("NModeContinuous", &TFmain::NModeContinuous,
                               [mode](TFmain& f, TMenuItem& c) { mode(f, c, "連続再生"); }),
          Component<TMenuItem>("NModeRepeatAll", &TFmain::NModeRepeatAll,
                               [mode](TFmain& f, TMenuItem& c) { mode(f, c, "全曲リピート"); }),
          Component<TMenuItem>("NModeRepeatOne", &TFmain::NModeRepeatOne,
                               [mode](TFmain& f, TMenuItem& c) { mode(f, c, "1曲リピート"); }),
          Component<TMenuItem>("NModeShuffle", &TFmain::NModeShuffle,
                               [mode](TFmain& f, TMenuItem& c) { mode(f, c, "シャッフル"); }),
          Component<TMenuItem>("NRestoreList", &TFmain::NRestoreList,
                               [item](TFmain& f, TMenuItem& c) {
                                 item(f, c, "前回のリストを開く");
                                 // Checked to match the default of the RestoreList setting, which
                                 // is on when the INI file says nothing.
                                 c.SetChecked(true);
                                 c.SetOnClick(Bind(&f, &TFmain::NRestoreListClick));
                               }),
          Component<TOpenDialog>("OpenFontDialog", &TFmain::OpenFontDialog,
                                 [](TFmain&, TOpenDialog& c) {
                                   c.SetTitle("サウンドフォント");
                                   // The text before the bar is what the user reads, the patterns
                                   // after it are what the dialog matches. A new file type has to
                                   // be added to both halves.
                                   c.SetFilter("サウンドフォント (*.sf2;*.sf3;*.dls)|*.sf2;*.sf3;*.dls");
                                 }),
          Component<TSaveDialog>("SaveWaveDialog", &TFmain::SaveWaveDialog,
                                 [](TFmain&, TSaveDialog& c) {
                                   c.SetTitle("WAVで保存");
                                   c.SetFilter("WAVファイル (*.wav)|*.wav");
                                   // Written without a dot. It completes a name typed without an
                                   // extension: "song" becomes "song.wav".
                                   c.SetDefaultExt("wav");
                                 }),
          Component<TKSavePosIni>("KSavePosIni1", &TFmain::KSavePosIni1,
                                  [](TFmain&, TKSavePosIni& c) { c.SetResumeIconic(false); }),
      }};
}
