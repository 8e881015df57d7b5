// orvella-rcp2mid: converts a Recomposer song (.RCP, .R36, .G36, .G18) to a
// format 1 standard MIDI file. Control files named by the song are looked for
// beside it. Exit status 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/OutputFile.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/RcpSong.h"
#include "platform/media/recomposer/Recomposer.h"

namespace {

// Sorts the arguments into the quiet switch and two paths, then carries the song through memory in
// one line: read whole, checked for its magic, converted, serialised, and only then written out. A
// MediaError from any of those steps ends in the one handler at the bottom, which picks the
// message by its kind.
constexpr const char* kUsage =
    "usage: orvella-rcp2mid [-q] IN OUT.mid\n"
    "Converts the Recomposer song IN (RCP, R36, G36 or G18; the kind is told by\n"
    "the file's contents) to the standard MIDI file OUT.mid (format 1). Control\n"
    "files (CM6, GSD) named by the song are looked for beside it and sent in a\n"
    "set-up bar before the song; missing ones are left out with a warning.\n"
    "  -q      print no warnings\n"
    "  --help  print this text\n"
    "OUT.mid is replaced only once the new file is whole; a failure leaves it as\n"
    "it was. IN and OUT.mid must not be the same file.\n"
    "Exit status: 0 when OUT.mid was written, 1 otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  std::vector<std::string> files;
  // Options and paths may be mixed in any order. Anything not recognised counts as a path, so `-x
  // a b` gives three and ends in the usage text.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-q") == 0) {
      quiet = true;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string& in = files[0];
  const std::string& out = files[1];
  if (media::SameFile(in, out)) {
    std::fprintf(stderr, "orvella-rcp2mid: %s and %s are the same file\n", in.c_str(), out.c_str());
    return 1;
  }
  try {
    std::vector<std::uint8_t> bytes = media::ReadWholeFile(in);
    // Tested ahead of the conversion, which would raise kDamaged for such bytes and have a sound
    // file of another kind reported as damaged.
    if (!media::rcp::IsRecomposerSong(bytes)) {
      std::fprintf(stderr, "orvella-rcp2mid: %s: not a Recomposer song\n", in.c_str());
      return 1;
    }
    std::string folder = std::filesystem::path(in).parent_path().string();
    // A bare name such as `song.rcp` has an empty parent path, and an empty folder would mean that
    // no control files are looked for; "." stands for the same place. The marker argument keeps
    // its default, so endless loops are unrolled.
    media::rcp::Conversion conversion = media::ConvertRecomposerSong(bytes, folder.empty() ? "." : folder);
    // Warnings leave the exit status alone.
    if (!quiet)
      for (const std::string& w : conversion.warnings)
        std::fprintf(stderr, "orvella-rcp2mid: %s: %s\n", in.c_str(), w.c_str());
    std::vector<std::uint8_t> smf = media::rcp::WriteSmf(conversion);
    // A failure leaves whatever was at OUT as it was (OutputFile.h).
    if (const int error = media::WriteOutputFile(out, smf); error != 0) {
      std::fprintf(stderr, "orvella-rcp2mid: %s: cannot write the file (%s)\n", out.c_str(),
                   std::strerror(error));
      return 1;
    }
  } catch (const media::MediaError& e) {
    if (e.Kind() == media::ErrorKind::kFileMissing)
      std::fprintf(stderr, "orvella-rcp2mid: %s: cannot read the file\n", in.c_str());
    else
      std::fprintf(stderr, "orvella-rcp2mid: %s: damaged beyond use (%s)\n", in.c_str(), e.what());
    return 1;
  }
  return 0;
}
