// Writes the Recomposer fuzzer's seeds: small songs of both layouts made by
// the tests' song writer, each holding one family of commands.
//
//   make_rcp_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/media/recomposer/RcpSongWriter.h"

using namespace media::testing;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of this one statement.
void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes the events by value, so a braced list can be passed and moved into the single track;
// further recipe fields are set by the caller before writing.
SongRecipe Song(SongForm form, std::vector<Ev> events) {
  SongRecipe s;
  s.form = form;
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "track", std::move(events)});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_rcp_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Both forms get the same five recipes, so a run makes ten files whose names differ only in the
  // extension.
  for (SongForm form : {SongForm::kRcp, SongForm::kG36}) {
    const std::string ext = form == SongForm::kRcp ? ".rcp" : ".g36";
    Write(dir + "/notes" + ext,
          WriteSong(Song(form, {Note(60, 48, 24), Note(60, 24, 96), Note(62, 48, 0), End()})));
    // Two starts meet three ends: the ends with 3 and 0 close the inner and outer loop, which
    // leaves the end with 2 without a start.
    Write(dir + "/loops" + ext,
          WriteSong(Song(form, {LoopStart(), Note(60, 12, 6), LoopStart(), Note(62, 12, 6), LoopEnd(3),
                                LoopEnd(0), LoopEnd(2), End()})));
    Write(dir + "/same_measure" + ext, WriteSong(Song(form, {Note(60, 24, 12), MeasureEnd(), SameMeasure(0),
                                                             SameMeasure(3), SameMeasure(2), End()})));
    SongRecipe sysex =
        Song(form, {Cmd(0x90, 10, 1, 2),
                    WithText(0x98, {0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x80, 0x81, 0x84}, 10, 3, 4),
                    Cmd(0xDD, 1, 0x40, 0x01), Cmd(0xDE, 1, 0x30, 0x04), Cmd(0xD2, 1, 5, 6),
                    Cmd(0xC0, 1, 0x85, 1), Comment("comment text"), End()});
    // This belongs to the song and not to a track, so it is filled in after Song() has built the
    // recipe.
    sysex.user[0] = {"user", {0x41, 0x82, 0x80, 0x81, 0x83, 0x84}};
    Write(dir + "/exclusive" + ext, WriteSong(sysex));
    SongRecipe tempo =
        Song(form, {Cmd(0xE7, 48, 0x80, 0), Cmd(0xE7, 48, 0x20, 0x10), Cmd(0xF5, 0x19), Cmd(0xE6, 10, 17),
                    Cmd(0xE6, 10, 0), Note(60, 48, 24), Cmd(0xE5, 0, 23), End()});
    tempo.playBias = 3;
    tempo.gsd = "setup.gsd";
    // The only seed with a second track.
    tempo.tracks.push_back(SongTrack{0x09, 0x80, 0xFF, 0, "drums", {Note(36, 24, 12), End()}});
    Write(dir + "/tempo_channels" + ext, WriteSong(tempo));
  }
  return 0;
}
