// Telling a SoundFont from other files by its first bytes, and the synth
// loading both kinds it accepts: SF2 and a DLS collection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/SoundFontFile.h"
#include "platform/media/Synth.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using testing::kTestFont;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Builds small RIFF files in memory and checks what the media code makes of them. Put16 and Put32
// append little-endian numbers, Chunk wraps bytes with an id and a size, List nests chunks, and
// SineDls stacks these into a DLS collection, so inner bytes must be finished before the chunk
// around them takes its size. One test compares SoundFontFormatOf with the expected format for a
// table of paths; the other plays a note through Synth, then expects a MediaError for a WAVE
// header.
void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
Bytes Chunk(const char* id, const Bytes& data) {
  Bytes out(id, id + 4);
  Put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // RIFF pads data to an even length, but the size field leaves the pad byte out: three data bytes
  // give a size of 3 and a chunk of 12 bytes.
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}
Bytes List(const char* type, const std::vector<Bytes>& chunks) {
  // The four type letters count as data, so an empty list would have a size of 4.
  Bytes data(type, type + 4);
  for (const Bytes& c : chunks) data.insert(data.end(), c.begin(), c.end());
  return Chunk("LIST", data);
}

// The smallest DLS level 1 collection: one melodic instrument (bank 0,
// program 0) of one region over every key, playing a tenth of a second of a
// 440 Hz sine wave recorded at key 69.
Bytes SineDls() {
  constexpr std::uint32_t kRate = 22050;
  Bytes samples;
  // The 2205 samples hold 44 whole cycles, so the loop set in wsmp joins end to start without a
  // jump. The cast goes through int16 because converting a negative double straight to an unsigned
  // type is undefined.
  for (std::uint32_t i = 0; i < kRate / 10; ++i)
    Put16(samples,
          static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate))));
  Bytes fmt, wsmp, rgnh, wlnk, insh, colh, ptbl, vers;
  Put16(fmt, 1), Put16(fmt, 1), Put32(fmt, kRate), Put32(fmt, kRate * 2), Put16(fmt, 2), Put16(fmt, 16);
  Put32(wsmp, 20), Put16(wsmp, 69), Put16(wsmp, 0), Put32(wsmp, 0), Put32(wsmp, 0), Put32(wsmp, 1);
  // The one loop starts at 0 and spans the whole wave. Its length is in samples, not bytes: 4410 /
  // 2 = 2205.
  Put32(wsmp, 16), Put32(wsmp, 0), Put32(wsmp, 0),
      Put32(wsmp, static_cast<std::uint32_t>(samples.size() / 2));
  for (std::uint16_t v : {0, 127, 0, 127, 0, 0}) Put16(rgnh, v);
  Put16(wlnk, 0), Put16(wlnk, 0), Put32(wlnk, 1), Put32(wlnk, 0);
  Put32(insh, 1), Put32(insh, 0), Put32(insh, 0);
  Put32(colh, 1);
  // The pool table's single entry has offset 0, counted from just after the wvpl type. The last
  // field of wlnk is the index of this entry.
  Put32(ptbl, 8), Put32(ptbl, 1), Put32(ptbl, 0);
  Put32(vers, 1), Put32(vers, 0);
  const Bytes region = List("rgn ", {Chunk("rgnh", rgnh), Chunk("wsmp", wsmp), Chunk("wlnk", wlnk)});
  const Bytes instrument = List("ins ", {Chunk("insh", insh), List("lrgn", {region})});
  const Bytes wave = List("wave", {Chunk("fmt ", fmt), Chunk("wsmp", wsmp), Chunk("data", samples)});
  Bytes form = {'D', 'L', 'S', ' '};
  for (const Bytes& c : {Chunk("colh", colh), Chunk("vers", vers), List("lins", {instrument}),
                         Chunk("ptbl", ptbl), List("wvpl", {wave})})
    form.insert(form.end(), c.begin(), c.end());
  Bytes riff = {'R', 'I', 'F', 'F'};
  // The size covers the form type and the chunks, but not the eight bytes of the RIFF header
  // itself.
  Put32(riff, static_cast<std::uint32_t>(form.size()));
  riff.insert(riff.end(), form.begin(), form.end());
  return riff;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(SoundFontFile, FormatComesFromTheRiffHeader) {
  TempFolder dir;
  Bytes sf2(64);
  std::ifstream(kTestFont, std::ios::binary).read(reinterpret_cast<char*>(sf2.data()), 64);
  std::filesystem::create_directories(dir.Path("folder.sf2"));
  // Without the fifo its row would be just another absent path and pass for the wrong reason, so a
  // failure stops the test here.
  ASSERT_EQ(::mkfifo(dir.Path("fifo.sf2").c_str(), 0600), 0);
  struct Row {
    std::string file;
    SoundFontFormat format;
  };
  // The literals with zero bytes need explicit lengths, or the string would end at the first zero.
  // In nosize.sf2 the size of 4 covers the form type alone and leaves no room for a chunk.
  const Row rows[] = {
      {kTestFont, SoundFontFormat::kSoundFont},
      {dir.Write("head.sf2", sf2), SoundFontFormat::kSoundFont},  // the body is not looked at
      {dir.Write("sine.dls", SineDls()), SoundFontFormat::kDls},
      {dir.Write("wave.sf2", Text(std::string("RIFF\x24\0\0\0WAVEfmt ", 16))), SoundFontFormat::kNone},
      {dir.Write("short.sf2", Text(std::string("RIFF\x24\0\0\0sfb", 11))), SoundFontFormat::kNone},
      {dir.Write("empty.sf2", {}), SoundFontFormat::kNone},
      {dir.Write("nosize.sf2", Text(std::string("RIFF\x04\0\0\0sfbk", 12))), SoundFontFormat::kNone},
      {dir.Write("text.sf2", Text("a text file, not a font\n")), SoundFontFormat::kNone},
      {dir.Path("absent.sf2"), SoundFontFormat::kNone},
      {dir.Path("folder.sf2"), SoundFontFormat::kNone},
      {dir.Path("fifo.sf2"), SoundFontFormat::kNone},  // answers at once: no writer is waited for
  };
  for (const Row& row : rows) EXPECT_EQ(SoundFontFormatOf(row.file), row.format) << row.file;
}

// The synth plays a DLS collection as it plays a SoundFont, and refuses a
// file that is neither before handing it to FluidSynth.
TEST(SoundFontFile, SynthLoadsADlsCollectionAndRefusesOtherFiles) {
  TempFolder dir;
  Synth synth(dir.Write("sine.dls", SineDls()), 44100);
  // A note-on for the key the wave was recorded at, on the first channel. No note-off follows, so
  // the voice is still sounding when it is counted below.
  synth.Send(MidiEvent{.status = 0x90, .data1 = 69, .data2 = 100}, nullptr);
  std::vector<float> out(2 * 4410);
  synth.Render(out.data(), 4410);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.005f);
  EXPECT_EQ(synth.ActiveVoices(), 1);

  try {
    Synth wave(dir.Write("wave.sf2", Text(std::string("RIFF\x24\0\0\0WAVEfmt ", 16))), 44100);
    FAIL() << "loaded";
  } catch (const MediaError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::kNoSoundFont);
    // Checking the text as well as the kind catches a refusal that has the same kind but gives
    // another reason.
    EXPECT_NE(std::string(e.what()).find("is not a SoundFont"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace media
