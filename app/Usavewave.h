// The small window "WAVで保存" that renders the current piece into a WAV
// file: the file's name, a bar that fills as the rendering goes, the share
// done and a button 中止 that cancels it.
//
// The rendering (media::RenderToWave, the same as orvella-render's) runs on
// a thread of its own; Timer1 follows it on the user-interface thread, shows
// its progress and, once it is over, hides the window and tells a failure in
// an error box. A cancelled rendering, like a failed one, leaves no file and
// a file that was there as it was. One rendering at a time: the main
// window's menu item is disabled while one runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/WaveRender.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TFSaveWave : public vcl::TForm {
 public:
  // Loads the form data (Usavewave.dfm.h).
  explicit TFSaveWave(vcl::TComponent* owner);
  // Cancels a rendering that still runs and waits for its thread.
  ~TFSaveWave() override;

  // Components, in form order (see Usavewave.dfm.h).
  vcl::TLabel* LName = nullptr;
  vcl::TTrackBar* TBProgress = nullptr;
  vcl::TLabel* LPercent = nullptr;
  vcl::TButton* BCancel = nullptr;
  vcl::TTimer* Timer1 = nullptr;

  static constexpr unsigned kRefreshMs = 100;

  // Shows the window and starts rendering `In` into `Out`; false (nothing
  // started) while another rendering runs.
  bool Start(const std::string& In, const std::string& Out, const media::RenderOptions& Options);
  bool Busy() const { return thread_.joinable(); }

  void BCancelClick(vcl::TObject* Sender);
  void Timer1Timer(vcl::TObject* Sender);
  // Closing the window cancels the rendering.
  void FormHide(vcl::TObject* Sender);

 private:
  enum class Outcome { kRunning, kWritten, kCancelled, kFailed };
  // Joins the finished thread, hides the window and tells a failure.
  void Finish();

  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> total_{0};
  std::atomic<Outcome> outcome_{Outcome::kRunning};
  std::mutex mutex_;
  std::string error_;  // the box's text of a failure; under mutex_
  std::string out_;
};

extern TFSaveWave* FSaveWave;

// The text of the error box of a rendering into `Out` that raised `Error`.
std::string SaveWaveErrorText(const std::string& Out, const std::exception& Error);
