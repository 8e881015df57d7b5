#include "platform/media/WaveRender.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/Piece.h"
#include "platform/media/Player.h"
#include "platform/media/SongSetup.h"
#include "platform/media/SoundFontFile.h"
#include "platform/media/Synth.h"
#include "platform/media/recomposer/Recomposer.h"

namespace media {
namespace {

// The audio stream's block (AudioDevice asks SDL for 1024 frames), so that
// the events of a dense passage are shared out over the blocks as in play.
constexpr int kBlock = 1024;
// Progress is told every this many blocks (about 0.19 s of sound).
constexpr int kProgressBlocks = 8;

[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
  throw MediaError(ErrorKind::kCannotWrite, path + ": " + why);
}

// A file of our own, created new, removed again unless Keep is called.
class TempFile {
 public:
  // Creates a file that did not exist in `folder`, named after `base`.
  TempFile(const std::filesystem::path& folder, const std::string& base) {
    static std::atomic<unsigned> count = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = (folder / ("." + base + ".orvella-" + std::to_string(::getpid()) + "-" +
                         std::to_string(count++) + ".tmp"))
                  .string();
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) CannotWrite(folder.string(), std::strerror(errno));
    }
    CannotWrite(folder.string(), "no temporary file name is free");
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Flushes the file to the disk and closes it.
  void Close() {
    if (::fsync(fd_) != 0) CannotWrite(path_, std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) CannotWrite(path_, std::strerror(errno));
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Copies the whole file `from` into the open descriptor `to`.
void CopyInto(const std::string& from, int to, const std::string& toName) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotWrite(toName, std::strerror(errno));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      CannotWrite(toName, std::strerror(errno));
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int error = w < 0 ? errno : ENOSPC;
        ::close(fd);
        CannotWrite(toName, std::strerror(error));
      }
      done += w;
    }
  }
  ::close(fd);
}

}  // namespace

bool RenderToWave(const std::string& in, const std::string& out, const RenderOptions& options,
                  const RenderProgress& progress) {
  namespace fs = std::filesystem;
  // Where the file goes: beside the target (the file a link leads to), or,
  // for a device or a pipe, first into the temporary folder.
  struct stat st {};
  const bool exists = ::stat(out.c_str(), &st) == 0;
  const bool inPlace = exists && !S_ISREG(st.st_mode);
  std::error_code ec;
  fs::path target = exists && !inPlace ? fs::canonical(out, ec) : fs::path(out);
  if (ec) target = out;
  fs::path folder = inPlace ? fs::temp_directory_path(ec) : target.parent_path();
  if (folder.empty()) folder = ".";

  // Everything that can be refused is, before a file is made.
  // As the player: the set-up files beside the song, the reset decided.
  MidiSong song = LoadSequencerFile(in);
  const SongSetup setup = FindSongSetup(in);
  if (!setup.sysexFile.empty()) AddSetupSysEx(song, ReadSysExFile(setup.sysexFile), 50000);
  const ResetKind reset = ResolveReset(options.reset, song);
  const std::string font = options.soundFont.empty() ? DefaultSoundFontPath() : options.soundFont;
  Synth synth(font, kRenderRate);
  std::error_code sizeError;
  if (!setup.soundFont.empty() && fs::file_size(setup.soundFont, sizeError) <= kMaxSongFontBytes &&
      !sizeError && SoundFontFormatOf(setup.soundFont) != SoundFontFormat::kNone)
    synth.Stack(setup.soundFont);  // a font it cannot load leaves the chosen one
  Player player(kRenderRate);
  Piece piece = Piece::FromSong(std::move(song), kRenderRate);
  piece.UnrollLoop(std::clamp(options.loops, 0, RenderOptions::kMaxLoops));
  player.Load(std::move(piece), &synth, reset);
  player.Play();

  TempFile temp(folder, target.filename().empty() ? std::string("render") : target.filename().string());
  SF_INFO info{};
  info.samplerate = kRenderRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open_fd(temp.Fd(), SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) CannotWrite(temp.Path(), sf_strerror(nullptr));
  struct Closer {
    SNDFILE*& f;
    ~Closer() {
      if (f != nullptr) sf_close(f);
    }
  } closer{file};
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

  std::vector<float> block(2 * kBlock);
  const std::int64_t total = player.Length();
  for (int n = 0;; ++n) {
    const std::int64_t before = player.Position() + player.TailFrames();
    const bool ended = player.Render(block.data(), kBlock, &synth);
    const std::int64_t frames = player.Position() + player.TailFrames() - before;
    errno = 0;
    if (frames > 0 && sf_writef_float(file, block.data(), frames) != frames)
      CannotWrite(out, errno != 0 ? std::strerror(errno) : sf_strerror(file));
    if (ended || !player.Playing()) break;
    if (progress && n % kProgressBlocks == 0 && !progress(player.Position(), total)) return false;
  }
  const int closed = sf_close(file);
  file = nullptr;
  if (closed != 0) CannotWrite(out, sf_error_number(closed));
  temp.Close();

  if (inPlace) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) CannotWrite(out, std::strerror(errno));
    try {
      CopyInto(temp.Path(), fd, out);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) CannotWrite(out, std::strerror(errno));
  } else {
    if (::rename(temp.Path().c_str(), target.c_str()) != 0) CannotWrite(out, std::strerror(errno));
    temp.Keep();
  }
  if (progress) progress(total, total);
  return true;
}

}  // namespace media
