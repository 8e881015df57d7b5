/*
 * Renders a piece to a WAV file on a worker thread while the user-interface thread follows it by
 * polling. Start resets the shared state, launches the worker, then shows the window and turns on
 * Timer1. The worker reports through atomics and leaves a failure's text under mutex_; cancelling
 * just sets a flag that its progress callback passes on. When the timer sees an outcome, Finish
 * joins the thread, which also makes the form ready for another Start.
 */
#include "app/Usavewave.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/Usavewave.dfm.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaPlayer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Exception.h"
#include "platform/win/Paths.h"

TFSaveWave* FSaveWave = nullptr;

namespace {

constexpr const char* kCannotWrite = "WAVﾌｧｲﾙ %s に書き込めません";
constexpr const char* kCannotRender = "ﾌｧｲﾙ %s をWAVにできません";
constexpr const char* kNoFont = "ｻｳﾝﾄﾞﾌｫﾝﾄを読み込めないため、WAVﾌｧｲﾙ %s を作れません";
constexpr int kBarMax = 1000;

}  // namespace

std::string SaveWaveErrorText(const std::string& Out, const std::exception& Error) {
  // The cast gives null for other kinds of exception, which then keep the general text.
  const auto* media = dynamic_cast<const media::MediaError*>(&Error);
  const char* format = kCannotRender;
  if (media != nullptr && media->Kind() == media::ErrorKind::kCannotWrite) format = kCannotWrite;
  if (media != nullptr && media->Kind() == media::ErrorKind::kNoSoundFont) format = kNoFont;
  // The reason as the system gave it, below the Japanese text.
  return vcl::FormatMessage(format, Out) + "\n" + Error.what();
}

TFSaveWave::TFSaveWave(vcl::TComponent* owner) : vcl::TForm(owner) {
  vcl::ReadForm(*this, FSaveWaveFormData());
  DoCreate();
}

TFSaveWave::~TFSaveWave() {
  // Set before the join, which would otherwise wait for the whole rendering.
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
  DestroyHandle();
  DestroyComponents();
  if (FSaveWave == this) FSaveWave = nullptr;
}

bool TFSaveWave::Start(const std::string& In, const std::string& Out, const media::RenderOptions& Options) {
  // Stays true until Finish has joined the thread, even if the worker has already ended.
  if (Busy()) return false;
  cancel_ = false;
  done_ = 0;
  total_ = 0;
  // Must precede the thread's start, or it could overwrite the worker's result and leave the timer
  // waiting.
  outcome_ = Outcome::kRunning;
  error_.clear();
  out_ = Out;
  LName->SetCaption(win::ExtractFileName(Out));
  TBProgress->SetPosition(0);
  LPercent->SetCaption("0%");
  thread_ = std::thread([this, In, Out, Options] {
    Outcome outcome = Outcome::kFailed;
    try {
      const bool written =
          vcl::TMediaPlayer::RenderToWave(In, Out, Options, [this](std::int64_t done, std::int64_t total) {
            done_ = done;
            total_ = total;
            return !cancel_.load();
          });
      outcome = written ? Outcome::kWritten : Outcome::kCancelled;
    } catch (const std::exception& e) {
      std::lock_guard lock(mutex_);
      error_ = SaveWaveErrorText(Out, e);
    } catch (...) {
      std::lock_guard lock(mutex_);
      error_ = vcl::FormatMessage(kCannotRender, Out);
    }
    // Stored last, so that whoever sees the outcome finds error_ complete.
    outcome_ = outcome;
  });
  Show();
  Timer1->SetEnabled(true);
  return true;
}

void TFSaveWave::BCancelClick(vcl::TObject* /*Sender*/) { cancel_ = true; }

void TFSaveWave::FormHide(vcl::TObject* /*Sender*/) {
  // Finish hides the window too, but the outcome is settled by then.
  if (outcome_ == Outcome::kRunning) cancel_ = true;
}

void TFSaveWave::Timer1Timer(vcl::TObject* /*Sender*/) {
  if (outcome_ != Outcome::kRunning) {
    Finish();
    return;
  }
  // The tail after the piece's length is not counted: the bar stays full
  // while it is rendered.
  const std::int64_t total = total_;
  const std::int64_t done = std::min<std::int64_t>(done_, total);
  // For example, 50 of 200 gives 250 and "25%"; an unknown total gives 0 instead of a division by
  // zero.
  const int share = total > 0 ? static_cast<int>(done * kBarMax / total) : 0;
  TBProgress->SetPosition(share);
  LPercent->SetCaption(std::to_string(share / 10) + "%");
}

void TFSaveWave::Finish() {
  // Stopped first, so no tick enters Finish again while the error box is open.
  Timer1->SetEnabled(false);
  if (thread_.joinable()) thread_.join();
  Hide();
  if (outcome_ == Outcome::kFailed) {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      text = error_;
    }
    vcl::Application->ShowException(text);
  }
}
