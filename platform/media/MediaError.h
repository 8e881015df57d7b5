// The playback engine's errors. Each carries a kind, so that the media player
// component can show its own Japanese text for it, and a detail in English
// for logs and tests (what exactly was wrong with the file).
#pragma once

#include <stdexcept>
#include <string>

namespace media {

enum class ErrorKind {
  kFileMissing,  // the file does not exist or cannot be read
  kDamaged,      // the file is truncated or its contents make no sense
  kUnsupported,  // a well-formed file of a kind or variant we do not play
  kTooLarge,     // a file larger than a piece may be
  kNoSoundFont,  // no SoundFont could be found or loaded
  kNoDevice,     // the audio output could not be opened
  kUnknown,      // anything else
  kCannotWrite,  // an output file cannot be written (no folder, no right, a full disk)
  kNotAFile,     // the path names something that is no regular file (a FIFO, a folder, a device)
};

class MediaError : public std::runtime_error {
 public:
  MediaError(ErrorKind kind, const std::string& detail) : std::runtime_error(detail), kind_(kind) {}
  ErrorKind Kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace media
