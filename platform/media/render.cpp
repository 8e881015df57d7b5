// orvella-render: renders a MIDI file or a Recomposer song into a WAV file
// with the player's own sound (WaveRender.h), faster than real time. Exit
// status 0 when the file was written, 1 otherwise.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/Synth.h"
#include "platform/media/WaveRender.h"

namespace {

// Parses the arguments into RenderOptions and two paths, then leaves the whole rendering to one
// RenderToWave call. The signal handler and that call share only a flag: the handler sets it, and
// the progress callback reads it to say whether to go on. Failures arrive as a MediaError, whose
// kind decides which file the message names.
constexpr const char* kUsage =
    "usage: orvella-render [--soundfont FILE] [--reset GS|GM|XG|None|Auto] [--loops N] IN OUT.wav\n"
    "Renders the MIDI file or Recomposer song IN (told by the file's contents)\n"
    "into the WAV file OUT.wav (16-bit stereo, 44.1 kHz) as the player plays it:\n"
    "the reset, the SoundFont and the release tail after the last event.\n"
    "  --soundfont FILE  the SoundFont (default: $ORVELLA_SOUNDFONT, else the\n"
    "                    system's General MIDI font)\n"
    "  --reset KIND      what is sent before the piece: GS (the default), GM,\n"
    "                    XG, None or Auto (none for a piece with its own reset)\n"
    "  --loops N         a song's loop plays N times in all (0 to 100, default 2),\n"
    "                    then fades out over 5 s; 0: the song as written\n"
    "  --help            print this text\n"
    "OUT.wav appears only once it is whole; an interrupted or failed rendering\n"
    "leaves no file. Exit status: 0 when OUT.wav was written, 1 otherwise.\n";

// A handler may interrupt the program at any point, so it does no more than store to this type,
// which the language allows there. Nothing sets it back to 0.
volatile std::sig_atomic_t interrupted = 0;

}  // namespace

int main(int argc, char** argv) {
  media::RenderOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Checked once for the three options that take a value, so each `++i` below has an argument to
    // read. The value is taken as it stands: `--soundfont --reset` makes "--reset" the font's
    // name.
    if ((arg == "--soundfont" || arg == "--reset" || arg == "--loops") && i + 1 >= argc) {
      std::fprintf(stderr, "orvella-render: %s needs a value\n%s", arg.c_str(), kUsage);
      return 1;
    }
    if (arg == "--soundfont") {
      options.soundFont = argv[++i];
    } else if (arg == "--reset") {
      auto kind = media::ResetFromName(argv[++i]);
      if (!kind) {
        std::fprintf(stderr, "orvella-render: %s: no such reset (GS, GM, XG, None or Auto)\n", argv[i]);
        return 1;
      }
      options.reset = *kind;
    } else if (arg == "--loops") {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it can't use, so "12x" leaves `end` at the x and is
      // refused. An empty value would pass that test as 0, hence its own check. A number too large
      // for long comes back as LONG_MAX and fails the range test, which also makes the cast to int
      // below lossless.
      if (value.empty() || *end != '\0' || n < 0 || n > media::RenderOptions::kMaxLoops) {
        std::fprintf(stderr,
                     "orvella-render: --loops %s: a number of loops from 0 to %d (a file cannot loop without "
                     "end)\n",
                     value.c_str(), media::RenderOptions::kMaxLoops);
        return 1;
      }
      options.loops = static_cast<int>(n);
    } else if (arg == "--") {
      // Takes the rest as paths, even those beginning with a dash, and uses up `i`, so the outer
      // loop ends too.
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to be an option and falls through to the paths.
      std::fprintf(stderr, "orvella-render: unknown option %s\n%s", arg.c_str(), kUsage);
      return 1;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string& in = files[0];
  const std::string& out = files[1];
  // Interrupted: the rendering stops at its next block and leaves no file.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, [](int) { interrupted = 1; });
  try {
    // The callback ignores the progress figures it is given; returning false asks for the stop,
    // which comes back here as a false result and not as an exception.
    if (!media::RenderToWave(in, out, options, [](std::int64_t, std::int64_t) { return interrupted == 0; })) {
      std::fprintf(stderr, "orvella-render: interrupted; %s was not written\n", out.c_str());
      return 1;
    }
  } catch (const media::MediaError& e) {
    switch (e.Kind()) {
      case media::ErrorKind::kFileMissing:
        std::fprintf(stderr, "orvella-render: %s: cannot read the file\n", in.c_str());
        break;
      case media::ErrorKind::kNoSoundFont:
        std::fprintf(stderr, "orvella-render: cannot load the SoundFont (%s)\n", e.what());
        break;
      case media::ErrorKind::kCannotWrite:
        std::fprintf(stderr, "orvella-render: %s: cannot write the file (%s)\n", out.c_str(), e.what());
        break;
      // Takes kDamaged and whatever other kinds have no case above, so the text has to cover both
      // a foreign file and a broken one.
      default:
        std::fprintf(stderr,
                     "orvella-render: %s: not a MIDI file or Recomposer song, or damaged beyond use (%s)\n",
                     in.c_str(), e.what());
        break;
    }
    return 1;
  }
  return 0;
}
