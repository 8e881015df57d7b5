// The main window's player settings: where MIDI pieces play, the SoundFont
// of the built-in synth, the reset sent before each piece, the play mode and
// the volume.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "app/Umain.h"
#include "app/Usavewave.h"
#include "platform/media/SoundFontFile.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/AppFolders.h"
#include "platform/win/Paths.h"

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kPortKey = "OutputPort";
constexpr const char* kPortBKey = "OutputPortB";
constexpr const char* kFontKey = "SoundFont";
constexpr const char* kResetKey = "Reset";
constexpr const char* kSettleKey = "ResetSettle";
constexpr const char* kGapKey = "SysExGap";
constexpr const char* kLoopsKey = "Loops";
constexpr const char* kPlayModeKey = "PlayMode";
constexpr const char* kVolumeKey = "Volume";
// Used when Volume is missing or unreadable. It is also the top of the range, so such a key means
// full volume, not silence.
constexpr int kDefaultVolume = 100;
constexpr const char* kNotASoundFont =
    "%s はサウンドフォントではありません。サウンドフォント (.sf2、.sf3、.dls) を選んで下さい。"
    "今のサウンドフォントのまま再生します";

// A variable that is set but empty counts as unset, so callers test one pointer only. The text
// belongs to the environment and is not to be freed.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A whole number of milliseconds; `fallback` when the key is missing or
// holds anything else.
long Milliseconds(const vcl::TMemIniFile& ini, const char* key, long fallback) {
  const std::string text = ini.ReadString(kSection, key, "");
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol stops at its terminator and returns 0, which would pass
  // for a real zero. "12ms" leaves end at the "m" and gives the fallback. A negative number passes
  // here and is left to PortTiming::Clamped.
  if (text.empty() || errno != 0 || *end != '\0') return fallback;
  return value;
}

// The volume as written: a whole number, clamped to 0 to 100; anything else
// is the default.
int VolumeFrom(const std::string& text) {
  // At most nine digits keep std::stoi within int: 999999999 fits, while a longer number could
  // make it throw. "250" becomes 100, but "-5" is no row of digits and gives the default, not 0.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return kDefaultVolume;
  return std::min(std::stoi(text), 100);
}

}  // namespace

// Values go straight to the player and order_, not through the setters that also write the file.
// An override from the environment therefore lasts for this run and leaves the stored key alone.
void TFmain::ReadSettings() {
  // Read once for all the keys below: the start reads them before its window.
  const vcl::TMemIniFile ini(win::SettingsFile());
  std::string port = ini.ReadString(kSection, kPortKey, "");
  std::string font = ini.ReadString(kSection, kFontKey, "");
  std::string reset = ini.ReadString(kSection, kResetKey, "");
  const int volume = VolumeFrom(ini.ReadString(kSection, kVolumeKey, ""));
  // The environment wins; ORVELLA_SOUNDFONT is the player's own default.
  if (const char* env = std::getenv("ORVELLA_MIDI_PORT"); env != nullptr) port = env;
  // Env passes over an empty variable here, whereas an empty ORVELLA_MIDI_PORT above does replace
  // the stored port and so selects the built-in synth.
  if (const char* env = Env("ORVELLA_RESET")) reset = env;
  // With the name cleared, SetSoundFont is not called below and the player's default stands.
  if (Env("ORVELLA_SOUNDFONT") != nullptr) font.clear();
  mp->SetOutputPort(port);
  mp->SetOutputPortB(ini.ReadString(kSection, kPortBKey, ""));
  if (!font.empty()) mp->SetSoundFont(font);
  if (auto kind = media::ResetFromName(reset)) mp->SetResetKind(*kind);
  if (auto mode = media::LoopModeFromName(ini.ReadString(kSection, kLoopsKey, ""))) mp->SetLoopMode(*mode);
  // A default-made PortTiming supplies the fallback for each key, so a missing or malformed one
  // changes only its own time.
  const media::PortTiming defaults;
  mp->SetPortTiming(media::PortTiming::Clamped(Milliseconds(ini, kSettleKey, defaults.settle.count()),
                                               Milliseconds(ini, kGapKey, defaults.sysexGap.count())));
  // An unknown name keeps the default, which stops after each piece.
  const std::string mode = ini.ReadString(kSection, kPlayModeKey, "");
  order_.SetMode(media::PlayModeFromName(mode).value_or(media::PlayMode::kStop));
  mp->SetVolume(volume);
}

// The piece that plays is left alone; PlayOn asks for the mode when a piece ends, so a change made
// during a piece already decides what follows it.
void TFmain::SetPlayMode(media::PlayMode mode) {
  order_.SetMode(mode);
  WriteSetting(kPlayModeKey, std::string(media::PlayModeName(mode)));
}

void TFmain::NPlayModeClick(vcl::TObject* Sender) {
  const std::pair<vcl::TMenuItem*, media::PlayMode> items[] = {
      {NModeStop, media::PlayMode::kStop},           {NModeContinuous, media::PlayMode::kContinuous},
      {NModeRepeatAll, media::PlayMode::kRepeatAll}, {NModeRepeatOne, media::PlayMode::kRepeatOne},
      {NModeShuffle, media::PlayMode::kShuffle},
  };
  for (const auto& [item, mode] : items) {
    if (Sender == item) SetPlayMode(mode);
  }
}

void TFmain::ChangeVolume(int percent) {
  // Clamped before the comparison: 130 asked for at volume 100 becomes 100 and returns without
  // writing the settings file.
  percent = std::clamp(percent, 0, 100);
  if (percent == mp->Volume()) return;
  mp->SetVolume(percent);
  WriteSetting(kVolumeKey, std::to_string(percent));
}

void TFmain::WriteSetting(const std::string& key, const std::string& value) {
  vcl::TIniFile ini(win::SettingsFile());
  ini.WriteString(kSection, key, value);
}

// Check marks are set here from the player's state each time the menu opens, which is why the
// click handlers below change only the player and the file.
void TFmain::PopupMenu1Popup(vcl::TObject* /*Sender*/) {
  const std::string current = mp->OutputPort();
  // Items leave the menu before clear() destroys them, since portItems_ owns them and NOutput
  // would be left with dangling pointers.
  for (auto& item : portItems_) NOutput->Remove(item.get());
  portItems_.clear();
  NOutputBuiltIn->SetChecked(current.empty());
  for (const std::string& port : vcl::TMediaPlayer::OutputPorts()) {
    auto item = std::make_unique<vcl::TMenuItem>(nullptr);
    // The caption doubles as the port's name: NOutputClick reads it back and stores it, so it must
    // stay the unaltered name.
    item->SetCaption(port);
    // An empty name stands for the built-in synth. A chosen port that is not listed now leaves
    // both it and the built-in item unchecked.
    item->SetChecked(!current.empty() && vcl::TMediaPlayer::SamePort(port, current));
    item->SetOnClick(vcl::Bind(this, &TFmain::NOutputClick));
    NOutput->Add(item.get());
    portItems_.push_back(std::move(item));
  }
  const std::string currentB = mp->OutputPortB();
  for (auto& item : portBItems_) NOutputB->Remove(item.get());
  portBItems_.clear();
  NOutputBSame->SetChecked(currentB.empty());
  for (const std::string& port : vcl::TMediaPlayer::OutputPorts()) {
    auto item = std::make_unique<vcl::TMenuItem>(nullptr);
    item->SetCaption(port);
    item->SetChecked(!currentB.empty() && vcl::TMediaPlayer::SamePort(port, currentB));
    item->SetOnClick(vcl::Bind(this, &TFmain::NOutputBClick));
    NOutputB->Add(item.get());
    portBItems_.push_back(std::move(item));
  }
  // FSaveWave can be null, so that is tested before Busy() is called.
  NSaveWave->SetEnabled(CanSaveWave() && (FSaveWave == nullptr || !FSaveWave->Busy()));
  const media::ResetKind reset = mp->ResetKind();
  NResetGs->SetChecked(reset == media::ResetKind::kGs);
  NResetGm->SetChecked(reset == media::ResetKind::kGm);
  NResetXg->SetChecked(reset == media::ResetKind::kXg);
  NResetNone->SetChecked(reset == media::ResetKind::kNone);
  NResetAuto->SetChecked(reset == media::ResetKind::kAuto);
  const media::LoopMode loops = mp->LoopMode();
  NLoop2->SetChecked(loops == media::LoopMode::kTwice);
  NLoop4->SetChecked(loops == media::LoopMode::kFourTimes);
  NLoopForever->SetChecked(loops == media::LoopMode::kForever);
  NLoopOff->SetChecked(loops == media::LoopMode::kOnce);
  const media::PlayMode mode = PlayMode();
  NModeStop->SetChecked(mode == media::PlayMode::kStop);
  NModeContinuous->SetChecked(mode == media::PlayMode::kContinuous);
  NModeRepeatAll->SetChecked(mode == media::PlayMode::kRepeatAll);
  NModeRepeatOne->SetChecked(mode == media::PlayMode::kRepeatOne);
  NModeShuffle->SetChecked(mode == media::PlayMode::kShuffle);
}

void TFmain::NOutputClick(vcl::TObject* Sender) {
  auto* item = static_cast<vcl::TMenuItem*>(Sender);
  // The built-in item is told by its pointer, as its caption is no port name; it is stored as an
  // empty string, which ReadSettings hands back to the player as such.
  const std::string port = item == NOutputBuiltIn ? std::string() : item->Caption();
  mp->SetOutputPort(port);
  WriteSetting(kPortKey, port);
}

void TFmain::NOutputBClick(vcl::TObject* Sender) {
  auto* item = static_cast<vcl::TMenuItem*>(Sender);
  const std::string port = item == NOutputBSame ? std::string() : item->Caption();
  mp->SetOutputPortB(port);
  WriteSetting(kPortBKey, port);
}

void TFmain::NSoundFontClick(vcl::TObject* /*Sender*/) {
  const std::string& current = mp->SoundFont();
  OpenFontDialog->SetFileName(current);
  OpenFontDialog->SetInitialDir(current.empty() ? std::string() : win::ExtractFilePath(current));
  if (!OpenFontDialog->Execute(Handle())) return;
  // Only the first bytes are looked at: a font that is damaged further in
  // gives way to the default when it is loaded (the player says so).
  const std::string chosen = OpenFontDialog->FileName();
  // A refused file leaves both the player's font and the stored key as they were.
  if (media::SoundFontFormatOf(chosen) == media::SoundFontFormat::kNone) {
    vcl::Application->ShowException(vcl::FormatMessage(kNotASoundFont, chosen));
    return;
  }
  mp->SetSoundFont(chosen);
  WriteSetting(kFontKey, chosen);
}

void TFmain::NResetClick(vcl::TObject* Sender) {
  // GS is the starting value, so NResetGs, or a sender not named below, selects it.
  media::ResetKind kind = media::ResetKind::kGs;
  if (Sender == NResetGm) kind = media::ResetKind::kGm;
  if (Sender == NResetXg) kind = media::ResetKind::kXg;
  if (Sender == NResetNone) kind = media::ResetKind::kNone;
  if (Sender == NResetAuto) kind = media::ResetKind::kAuto;
  mp->SetResetKind(kind);
  WriteSetting(kResetKey, media::ResetName(kind));
}

void TFmain::NLoopClick(vcl::TObject* Sender) {
  // Playing twice is likewise what remains when the sender is none of the three items tested.
  media::LoopMode mode = media::LoopMode::kTwice;
  if (Sender == NLoop4) mode = media::LoopMode::kFourTimes;
  if (Sender == NLoopForever) mode = media::LoopMode::kForever;
  if (Sender == NLoopOff) mode = media::LoopMode::kOnce;
  mp->SetLoopMode(mode);
  WriteSetting(kLoopsKey, media::LoopModeName(mode));
}

// Nothing is stored and actions_ is not advanced, so PlayOn does not take this for a user action
// that ends its search.
void TFmain::NPanicClick(vcl::TObject* /*Sender*/) { mp->Panic(); }
