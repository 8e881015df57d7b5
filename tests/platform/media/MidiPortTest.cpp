// MIDI port output on a real JACK server (dummy backend) with a recording
// client: what arrives, when, and what happens when the port goes away.
// These machines have no ALSA sequencer device; the ALSA side is seen only in
// the APIs RtMidi offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "platform/media/Engine.h"
#include "platform/media/JackMidiOut.h"
#include "platform/media/MediaError.h"
#include "platform/media/MidiPort.h"
#include "platform/media/PortTiming.h"
#include "platform/media/SmfWriter.h"
#include "tests/platform/media/ChaseFixtures.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/JackFixture.h"

namespace media {
namespace {

using testing::JackRecorder;
using testing::JackServer;
using testing::kTestFont;
using testing::OneNote;
using testing::TempFolder;
using Message = JackRecorder::Message;
using Bytes = std::vector<std::uint8_t>;

// Eight notes of a scale, 120 ms apart on channels 0 to 7, each 100 ms long,
// at 120 beats per minute with 480 ticks per quarter (a tick is 1041.67 us).
std::vector<std::uint8_t> Scale() {
  static const std::uint8_t keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
  SmfTrack t;
  t.Tempo(0, 500000);
  std::uint32_t delta = 0;
  for (std::uint8_t i = 0; i < 8; ++i) {
    t.Event(delta, {static_cast<std::uint8_t>(0xC0 | i), static_cast<std::uint8_t>(i * 8)});
    t.Event(0, {static_cast<std::uint8_t>(0x90 | i), keys[i], 100});
    t.Event(96, {static_cast<std::uint8_t>(0x80 | i), keys[i], 0});
    delta = 19;  // 115 ticks per note: 119.8 ms
  }
  return WriteSmf(0, 480, {t.End()});
}

bool IsNote(const Message& m) { return !m.bytes.empty() && (m.bytes[0] & 0xE0) == 0x80; }
bool IsSysEx(const Message& m) { return !m.bytes.empty() && m.bytes[0] == 0xF0; }

struct PortRig {
  PortRig() : engine(EngineOptions{"dummy", kTestFont, true}, [this] { ++ended; }) {
    engine.SetOutputPort(rec.PortName());
    engine.SetOnPortLost([this](const std::string& port) {
      lostPort = port;
      ++lost;
    });
  }
  bool WaitEnded(int count, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ended < count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ended >= count;
  }
  JackServer server;
  JackRecorder rec;
  std::atomic<int> ended = 0;
  std::atomic<int> lost = 0;
  std::string lostPort;
  Engine engine;
};

TEST(MidiPort, ListsJackInputsAndOffersBothApis) {
  JackServer server;
  JackRecorder rec("listed");
  auto ports = ListMidiPorts();
  EXPECT_NE(std::find(ports.begin(), ports.end(), "JACK: listed:in"), ports.end());
  auto apis = MidiApis();
  EXPECT_NE(std::find(apis.begin(), apis.end(), "alsa"), apis.end());
  EXPECT_NE(std::find(apis.begin(), apis.end(), "jack"), apis.end());
  rec.Close();
  ports = ListMidiPorts();
  EXPECT_EQ(std::find(ports.begin(), ports.end(), "JACK: listed:in"), ports.end());
}

TEST(MidiPort, AlsaNamesMatchWhateverTheirNumbers) {
  EXPECT_TRUE(SamePort("ALSA: SC-88:SC-88 MIDI 1 20:0", "ALSA: SC-88:SC-88 MIDI 1 24:0"));
  EXPECT_FALSE(SamePort("ALSA: SC-88:SC-88 MIDI 1 20:0", "ALSA: SC-88:SC-88 MIDI 2 20:0"));
  EXPECT_FALSE(SamePort("JACK: a:in 1:0", "JACK: a:in 2:0"));
  EXPECT_TRUE(SamePort("JACK: a:in", "JACK: a:in"));
}

TEST(MidiPort, PieceArrivesNoteForNoteAtItsTimes) {
  TempFolder dir;
  PortRig rig;
  auto piece = Scale();
  MidiSong song = ParseMidiFile(piece);
  rig.engine.Open(dir.Write("scale.mid", piece));
  EXPECT_EQ(rig.engine.Kind(), PieceKind::kMidi);
  rig.engine.Play();
  ASSERT_TRUE(rig.WaitEnded(1));
  EXPECT_FALSE(rig.engine.Playing());
  EXPECT_EQ(rig.engine.Position(), rig.engine.Length());

  // The last messages are still on their way through JACK for a cycle or two.
  std::vector<Message> channel;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    channel.clear();
    for (const Message& m : rig.rec.Messages())
      if (IsNote(m) || (m.bytes[0] & 0xF0) == 0xC0) channel.push_back(m);
  } while (channel.size() < song.events.size() && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(channel.size(), song.events.size());
  for (std::size_t i = 0; i < channel.size(); ++i) {
    const MidiEvent& e = song.events[i];
    Bytes want = (e.status & 0xF0) == 0xC0 ? Bytes{e.status, e.data1} : Bytes{e.status, e.data1, e.data2};
    EXPECT_EQ(channel[i].bytes, want) << "event " << i;
  }
  // Each event's deviation from the file's time, less the constant latency
  // of the way (the median offset).
  auto deviations = [&](auto time) {
    std::vector<std::int64_t> offsets;
    for (std::size_t i = 0; i < channel.size(); ++i)
      offsets.push_back(time(channel[i]) - song.events[i].micros);
    std::vector<std::int64_t> sorted = offsets;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const std::int64_t base = sorted[sorted.size() / 2];
    for (std::int64_t& o : offsets) o = std::abs(o - base);
    std::sort(offsets.begin(), offsets.end());
    return offsets;
  };
  // On the wall clock every event within 100 ms: a bound that holds on a
  // machine busy enough to stall JACK's dummy backend now and then (its
  // cycles then run late, and so does what they carry). On JACK's own time
  // line, where the player places each message, the typical event within
  // 1 ms, which a wrong tempo, times that add up, or messages rounded to a
  // cycle (5.8 ms) would miss. bench/port measures the deviation itself.
  EXPECT_LE(deviations([](const Message& m) { return m.micros; }).back(), 100000);
  const auto onTimeLine = deviations([](const Message& m) { return m.frameMicros; });
  EXPECT_LE(onTimeLine[onTimeLine.size() / 2], 1000);
}

// After each action every channel hears All Sound Off, All Notes Off, Reset
// All Controllers and sustain off.
void ExpectAllOffs(const std::vector<Message>& messages, std::size_t from) {
  for (std::uint8_t ch = 0; ch < 16; ++ch)
    for (std::uint8_t cc : {120, 123, 121, 64}) {
      Bytes want = {static_cast<std::uint8_t>(0xB0 | ch), cc, 0};
      bool found = std::any_of(messages.begin() + static_cast<long>(from), messages.end(),
                               [&](const Message& m) { return m.bytes == want; });
      EXPECT_TRUE(found) << "channel " << int{ch} << " controller " << int{cc};
    }
}

// What ends the piece: "stop", "close", "new piece", or "exit" (the
// program's end: the engine goes while the piece plays).
class MidiPortAllOffs : public ::testing::TestWithParam<const char*> {};

TEST_P(MidiPortAllOffs, SentOnEveryChannel) {
  const std::string what = GetParam();
  TempFolder dir;
  const std::string longPiece = dir.Write("long.mid", OneNote(5));
  JackServer server;
  JackRecorder rec;
  std::size_t before = 0;
  {
    Engine engine(EngineOptions{"dummy", kTestFont, true}, nullptr);
    engine.SetOutputPort(rec.PortName());
    engine.Open(longPiece);
    engine.Play();
    ASSERT_TRUE(rec.WaitFor(1));
    if (what != "exit") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    before = rec.Messages().size();
    if (what == "stop") engine.Stop();
    if (what == "close") engine.Close();
    if (what == "new piece") engine.Open(dir.Write("other.mid", OneNote(1, 64)));
    if (what != "exit") {
      ASSERT_TRUE(rec.WaitFor(before + 64));
      ExpectAllOffs(rec.Messages(), before);
      return;
    }
  }
  ASSERT_TRUE(rec.WaitFor(before + 64));
  ExpectAllOffs(rec.Messages(), before);
}

// A printable test name of a row given as text ("new piece" -> "new_piece").
std::string RowName(const std::string& text) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Ending, MidiPortAllOffs, ::testing::Values("stop", "close", "new piece", "exit"),
                         [](const auto& row) { return RowName(row.param); });

// Events go to a JACK port some time ahead of their time. Stop drops those
// not out yet: after the all-offs nothing of the piece comes, and playing on
// sends them again, so that across the pause the piece arrives whole, each
// event once and in order. Before them, playing on sends the state the
// all-offs reset (here each channel's program so far) again.
class MidiPortStop : public ::testing::TestWithParam<int> {};

TEST_P(MidiPortStop, DropsWhatWasSentAheadAndPlayingOnSendsIt) {
  TempFolder dir;
  auto bytes = Scale();
  const MidiSong song = ParseMidiFile(bytes);
  const std::string piece = dir.Write("scale.mid", bytes);
  auto isPieceEvent = [](const Message& m) { return (m.bytes[0] & 0xF0) != 0xB0 && !IsSysEx(m); };
  const int stopAfter = GetParam();
  {
    PortRig rig;
    rig.engine.Open(piece);
    rig.engine.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(stopAfter));
    rig.engine.Stop();
    const Bytes lastAllOff = {0xBF, 64, 0};
    ASSERT_TRUE(rig.rec.WaitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto messages = rig.rec.Messages();
    auto last = std::find_if(messages.rbegin(), messages.rend(),
                             [&](const Message& m) { return m.bytes == lastAllOff; });
    ASSERT_NE(last, messages.rend()) << stopAfter;
    EXPECT_TRUE(std::none_of(messages.rbegin(), last, isPieceEvent))
        << stopAfter << " ms: played after the all-offs";

    const std::size_t before =
        static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), isPieceEvent));
    rig.engine.Play();
    ASSERT_TRUE(rig.WaitEnded(1)) << stopAfter;
    // The last messages are still on their way for a cycle or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<Bytes> arrived;
    for (const Message& m : rig.rec.Messages())
      if (isPieceEvent(m)) arrived.push_back(m.bytes);
    auto asBytes = [](const MidiEvent& e) {
      return (e.status & 0xF0) == 0xC0 ? Bytes{e.status, e.data1} : Bytes{e.status, e.data1, e.data2};
    };
    std::vector<Bytes> want;
    for (std::size_t i = 0; i < before; ++i) want.push_back(asBytes(song.events[i]));
    // The programs of the channels so far, channel by channel.
    std::vector<Bytes> programs(16);
    for (std::size_t i = 0; i < before; ++i)
      if ((song.events[i].status & 0xF0) == 0xC0)
        programs[song.events[i].status & 0x0F] = asBytes(song.events[i]);
    for (const Bytes& p : programs)
      if (!p.empty()) want.push_back(p);
    for (std::size_t i = before; i < song.events.size(); ++i) want.push_back(asBytes(song.events[i]));
    EXPECT_EQ(arrived, want) << "stopped after " << stopAfter << " ms";
  }
}

// Stopped in the first note, between notes, late in the piece.
INSTANTIATE_TEST_SUITE_P(After, MidiPortStop, ::testing::Values(80, 290, 610),
                         [](const auto& row) { return std::to_string(row.param) + "ms"; });

}  // namespace

// A row prints as the reset's name, not as its bytes (beside the type,
// where gtest looks).
void PrintTo(ResetKind kind, std::ostream* out) { *out << ResetName(kind); }

namespace {

class MidiPortReset : public ::testing::TestWithParam<ResetKind> {};

TEST_P(MidiPortReset, PrecedesEachPiece) {
  TempFolder dir;
  const std::string piece = dir.Write("p.mid", OneNote(0.05));
  const ResetKind kind = GetParam();
  {
    PortRig rig;
    rig.engine.SetReset(kind);
    for (int n = 1; n <= 2; ++n) {
      // What was sent last reaches the recorder within a period or two.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rig.rec.Clear();
      rig.engine.Open(piece);
      rig.engine.Play();
      ASSERT_TRUE(rig.WaitEnded(n)) << ResetName(kind);
      // The piece's last messages reach the recorder a cycle or two later.
      std::vector<Message> messages;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      do {
        messages = rig.rec.Messages();
      } while (std::count_if(messages.begin(), messages.end(), IsNote) < 2 &&
               std::chrono::steady_clock::now() < until);
      auto firstNote = std::find_if(messages.begin(), messages.end(), IsNote);
      ASSERT_NE(firstNote, messages.end());
      std::vector<Bytes> sysex;
      for (auto m = messages.begin(); m != firstNote; ++m)
        if (IsSysEx(*m)) sysex.push_back(m->bytes);
      if (kind == ResetKind::kNone) {
        EXPECT_TRUE(sysex.empty());
        continue;
      }
      Bytes want = {0xF0};
      want.insert(want.end(), ResetBody(kind).begin(), ResetBody(kind).end());
      want.push_back(0xF7);
      ASSERT_EQ(sysex.size(), 1u) << ResetName(kind) << " piece " << n;
      EXPECT_EQ(sysex[0], want) << ResetName(kind) << " piece " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chosen, MidiPortReset,
                         ::testing::Values(ResetKind::kGs, ResetKind::kGm, ResetKind::kXg, ResetKind::kNone),
                         [](const auto& row) { return RowName(ResetName(row.param)); });

bool IsGsReset(const Message& m) {
  Bytes want = {0xF0};
  want.insert(want.end(), GsResetBody().begin(), GsResetBody().end());
  want.push_back(0xF7);
  return m.bytes == want;
}

// The reset's settle comes before the first message of every piece on
// JACK's time line, also when the piece is handed over while another plays
// (its all-off messages and the reset then wait behind what was queued):
// twenty hand-overs at different moments of a dense piece, with the default
// settle and with a longer one.
TEST(MidiPort, ResetSettlesBeforeTheFirstMessageOfEveryPiece) {
  struct HandOver {
    int settleMs;
    int playsMs;  // until the next piece is handed over
  };
  // Most pieces play past their first note; three are replaced before it
  // (only their reset goes out, or not even that).
  std::vector<HandOver> table;
  for (int k = 0; k < 21; ++k) table.push_back({k < 14 ? 50 : 80, 110 + (k * 37) % 90});
  table[3].playsMs = 20;
  table[9].playsMs = 3;
  table[16].playsMs = 40;
  table.back().playsMs = 300;
  // Piece k plays key 40 + k, a note each 10 ms, so that the first note
  // after a reset tells whose it is.
  TempFolder dir;
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < table.size(); ++k) {
    SmfTrack t;
    t.Tempo(0, 500000);
    const auto key = static_cast<std::uint8_t>(40 + k);
    for (int i = 0; i < 400; ++i) t.Event(i == 0 ? 0 : 5, {0x90, key, 100}).Event(5, {0x80, key, 0});
    pieces.push_back(dir.Write("dense" + std::to_string(k) + ".mid", WriteSmf(0, 480, {t.End()})));
  }
  PortRig rig;
  for (std::size_t k = 0; k < table.size(); ++k) {
    rig.engine.SetPortTiming(PortTiming::Clamped(table[k].settleMs, 40));
    rig.engine.Open(pieces[k]);
    rig.engine.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(table[k].playsMs));
  }
  rig.engine.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<Message> messages = rig.rec.Messages();
  std::vector<bool> seen(table.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (!IsGsReset(messages[i])) continue;
    auto next = std::find_if(messages.begin() + static_cast<std::ptrdiff_t>(i) + 1, messages.end(),
                             [](const Message& m) { return IsNote(m) || IsGsReset(m); });
    if (next == messages.end() || IsGsReset(*next)) continue;  // replaced before its first note
    const std::size_t k = next->bytes[1] - 40u;
    ASSERT_LT(k, table.size());
    EXPECT_FALSE(seen[k]) << "piece " << k;
    seen[k] = true;
    const std::int64_t gap = next->frameMicros - messages[i].frameMicros;
    EXPECT_GE(gap, table[k].settleMs * 1000) << "piece " << k;
    EXPECT_LT(gap, table[k].settleMs * 1000 + 50000) << "piece " << k;
  }
  for (std::size_t k = 0; k < table.size(); ++k)
    if (table[k].playsMs >= table[k].settleMs + 50) EXPECT_TRUE(seen[k]) << "piece " << k;
}

// Behind a held message (the reset), nothing goes out before the hold has
// passed on JACK's time line, neither what is sent at once nor what was
// due meanwhile; a later Drop ends the hold with what it held back.
TEST(MidiPort, JackOutputHoldsWhatFollowsTheReset) {
  using namespace std::chrono_literals;
  JackServer server;
  JackRecorder rec;
  JackMidiOut out(rec.PortName().substr(std::strlen("JACK: ")));
  const std::uint8_t reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const std::uint8_t on[] = {0x90, 60, 100}, off[] = {0x80, 60, 0};
  out.SendKept(reset, sizeof reset, 70ms);
  out.SendNow(on, sizeof on);
  out.Send(off, sizeof off, std::chrono::steady_clock::now() + 10ms);
  ASSERT_TRUE(rec.WaitFor(3, 2));
  std::vector<Message> m = rec.Messages();
  EXPECT_GE(m[1].frameMicros - m[0].frameMicros, 70000);
  EXPECT_LT(m[1].frameMicros - m[0].frameMicros, 70000 + 12000);  // within two cycles
  EXPECT_GE(m[2].frameMicros, m[1].frameMicros);

  rec.Clear();
  out.SendKept(reset, sizeof reset, 500ms);
  ASSERT_TRUE(rec.WaitFor(1, 2));
  out.Drop();
  out.SendNow(on, sizeof on);
  ASSERT_TRUE(rec.WaitFor(2, 2));
  m = rec.Messages();
  EXPECT_LT(m[1].frameMicros - m[0].frameMicros, 100000);
}

// System Exclusive messages go at the rate of a MIDI cable, 3,125 bytes a
// second, with the gap after each one over 128 bytes: a 4 KB message, a
// 4 KB dump in 16 messages and four small ones, all due at once (50 ms
// in), then a note.
TEST(MidiPort, SysExGoesAtTheWireRate) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000);
  std::vector<std::size_t> sizes = {4096};
  for (int i = 0; i < 16; ++i) sizes.push_back(256);
  for (int i = 0; i < 4; ++i) sizes.push_back(64);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Bytes body(sizes[i] - 2, 0x10);
    body[0] = 0x41;
    t.SysEx(i == 0 ? 48 : 0, body);  // the first 50 ms in, so that it is sent ahead as the others are
  }
  t.Event(0, {0x90, 60, 100}).Event(10, {0x80, 60, 0});
  const std::string piece = dir.Write("dump.mid", WriteSmf(0, 480, {t.End()}));
  PortRig rig;
  rig.engine.SetReset(ResetKind::kNone);
  rig.engine.Open(piece);
  rig.engine.Play();
  ASSERT_TRUE(rig.WaitEnded(1, 15));
  // The last messages are still on their way through JACK for a cycle or two.
  std::vector<Message> sent;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    sent.clear();
    for (const Message& m : rig.rec.Messages())
      if (IsSysEx(m) || IsNote(m)) sent.push_back(m);
  } while (sent.size() < sizes.size() + 2 && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(sent.size(), sizes.size() + 2);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_EQ(sent[i].bytes.size(), sizes[i]);
    const std::int64_t wire =
        static_cast<std::int64_t>(sizes[i]) * 1000000 / 3125 + (sizes[i] > 128 ? 40000 : 0);
    const std::int64_t took = sent[i + 1].frameMicros - sent[i].frameMicros;
    EXPECT_GE(took, wire - 100) << "message " << i;  // a frame's rounding
    EXPECT_LT(took, wire + 20000) << "message " << i;
  }
  // The length shown counts the time the messages take.
  EXPECT_GE(rig.engine.Length(), Engine::kSampleRate * 3);
}

// A two-port song to two ports (an SC-88's IN A and IN B): port B's events
// go to their own port, so its program change leaves port A's sound alone;
// both get the reset; with port B unset both ports' events go to A.
TEST(MidiPort, PortBGoesToAPortOfItsOwn) {
  TempFolder dir;
  SmfTrack a, b;
  a.Tempo(0, 500000).Event(0, {0xC0, 5}).Event(0, {0x90, 60, 100}).Event(480, {0x80, 60, 0}).End();
  b.Event(0, {0xFF, 0x21, 0x01, 0x01})
      .Event(0, {0xC0, 40})
      .Event(0, {0x90, 62, 100})
      .Event(480, {0x80, 62, 0});
  const std::string song = dir.Write("two.mid", WriteSmf(1, 480, {a, b.End()}));
  JackServer server;
  JackRecorder recA("inA"), recB("inB");
  std::atomic<int> ended = 0;
  Engine engine(EngineOptions{"dummy", kTestFont, true}, [&] { ++ended; });
  engine.SetOutputPort(recA.PortName());
  engine.SetOutputPortB(recB.PortName());
  auto programsAndKeys = [](const JackRecorder& rec) {
    std::vector<Bytes> got;
    for (const Message& m : rec.Messages())
      if ((m.bytes[0] & 0xF0) == 0xC0 || (m.bytes[0] & 0xF0) == 0x90) got.push_back(m.bytes);
    return got;
  };
  engine.Open(song);
  engine.Play();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((ended == 0 || programsAndKeys(recB).size() < 2) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(programsAndKeys(recA), (std::vector<Bytes>{{0xC0, 5}, {0x90, 60, 100}}));
  EXPECT_EQ(programsAndKeys(recB), (std::vector<Bytes>{{0xC0, 40}, {0x90, 62, 100}}));
  for (const JackRecorder* rec : {&recA, &recB}) {
    const auto m = rec->Messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), IsGsReset)) << "no reset";
  }

  engine.SetOutputPortB("");
  recA.Clear();
  recB.Clear();
  engine.Open(song);
  engine.Play();
  until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((ended < 2 || programsAndKeys(recA).size() < 4) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(programsAndKeys(recA),
            (std::vector<Bytes>{{0xC0, 5}, {0x90, 60, 100}, {0xC0, 40}, {0x90, 62, 100}}));
  EXPECT_TRUE(programsAndKeys(recB).empty());
}

// The port goes while a piece plays (the synth ends, or the JACK server with
// it): one notice, the piece is closed, nothing waits, and the next piece
// plays on the built-in synth.
class MidiPortGoneMidPiece : public ::testing::TestWithParam<bool> {};

TEST_P(MidiPortGoneMidPiece, StopsItOnce) {
  TempFolder dir;
  const std::string longPiece = dir.Write("long.mid", OneNote(10));
  const bool wholeServer = GetParam();
  {
    PortRig rig;
    const std::string port = rig.rec.PortName();
    rig.engine.Open(longPiece);
    rig.engine.Play();
    ASSERT_TRUE(rig.rec.WaitFor(1));
    if (wholeServer)
      rig.server.Kill();
    else
      rig.rec.Close();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (rig.lost == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(rig.lost, 1) << (wholeServer ? "server" : "client");
    EXPECT_EQ(rig.lostPort, port);
    EXPECT_FALSE(rig.engine.Playing());
    EXPECT_FALSE(rig.engine.IsOpen());
    EXPECT_EQ(rig.engine.OutputPort(), "");
    std::this_thread::sleep_for(Engine::kPortCheck * 3);
    EXPECT_EQ(rig.lost, 1);
    EXPECT_EQ(rig.ended, 0);

    auto start = std::chrono::steady_clock::now();
    rig.engine.Open(dir.Write("next.mid", OneNote(0.1)));
    rig.engine.Play();
    ASSERT_TRUE(rig.WaitEnded(1));  // on the built-in synth
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

// The synth's client ends, or the JACK server with it.
INSTANTIATE_TEST_SUITE_P(Ending, MidiPortGoneMidPiece, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "server" : "client"; });

// Plays `piece` to the rig's port, to its end, and waits for it to reach the
// recorder: the port was in use before it goes away.
void PlayToTheRecorder(PortRig& rig, const std::string& piece, const std::string& what) {
  rig.engine.Open(piece);
  rig.engine.Play();
  ASSERT_TRUE(rig.WaitEnded(1)) << what;
  ASSERT_TRUE(rig.rec.WaitFor(2)) << what;
}

// Plays `piece` after the port went away while idle: to the port again when
// `again` (a recorder on it) is there, else on the built-in synth with the
// port named missing and the setting cleared. No piece was stopped on the
// way, so no notice of a lost connection comes either way.
void ExpectNextPiece(PortRig& rig, const std::string& piece, const std::string& port, JackRecorder* again,
                     const std::string& what) {
  rig.engine.Open(piece);
  rig.engine.Play();
  ASSERT_TRUE(rig.WaitEnded(2)) << what;
  if (again != nullptr) {
    EXPECT_EQ(rig.engine.TakeMissingPort(), std::nullopt) << what;
    EXPECT_EQ(rig.engine.OutputPort(), port) << what;
    // The last messages reach the recorder a cycle or two after the end.
    std::vector<Message> messages;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
      messages = again->Messages();
    } while (std::count_if(messages.begin(), messages.end(), IsNote) < 2 &&
             std::chrono::steady_clock::now() < until);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), IsNote), 2) << what << ": the piece's notes";
  } else {
    EXPECT_EQ(rig.engine.TakeMissingPort(), port) << what;
    EXPECT_EQ(rig.engine.OutputPort(), "") << what;
  }
  std::this_thread::sleep_for(Engine::kPortCheck * 2);
  EXPECT_EQ(rig.lost, 0) << what;
}

// The port goes while nothing plays (the synth is restarted, the module
// unplugged between pieces). Back by the next piece, the piece plays to it,
// whether or not the user chose it again; still gone, the next piece says
// the port is missing and plays on the built-in synth. Either way no piece
// was stopped, so there is no notice of a lost connection.
class MidiPortGoneWhileIdle : public ::testing::TestWithParam<const char*> {};

TEST_P(MidiPortGoneWhileIdle, IsOpenedAgainForTheNextPiece) {
  TempFolder dir;
  // Long enough for the watch to look at the port while it plays.
  const std::string piece = dir.Write("p.mid", OneNote(0.4));
  {
    const std::string what = GetParam();
    PortRig rig;
    const std::string port = rig.rec.PortName();
    ASSERT_NO_FATAL_FAILURE(PlayToTheRecorder(rig, piece, what));
    rig.rec.Close();
    std::this_thread::sleep_for(Engine::kPortCheck * 2);
    std::optional<JackRecorder> again;
    if (what != "still gone") again.emplace();
    if (what == "back and chosen again") rig.engine.SetOutputPort(port);

    ASSERT_NO_FATAL_FAILURE(ExpectNextPiece(rig, piece, port, again ? &*again : nullptr, what));
  }
}

INSTANTIATE_TEST_SUITE_P(Afterwards, MidiPortGoneWhileIdle,
                         ::testing::Values("back", "back and chosen again", "still gone"),
                         [](const auto& row) { return RowName(row.param); });

// The whole JACK server ends while nothing plays (stopped by the user,
// restarted, crashed). The port's client went with it, and libjack frees
// such a client by itself as soon as this process opens another one (the
// server's restart is noticed that way, so is listing the ports or opening
// the port anew), which must not bring the program down: the next piece
// plays to the port when the server is back, and says the port is missing
// and plays on the built-in synth when it is not. The program can also end
// with the dead port still held.
class MidiPortServerEndedWhileIdle : public ::testing::TestWithParam<const char*> {};

TEST_P(MidiPortServerEndedWhileIdle, LeavesThePortForTheNextPieceOrTheEnd) {
  TempFolder dir;
  const std::string piece = dir.Write("p.mid", OneNote(0.4));
  {
    const std::string what = GetParam();
    PortRig rig;
    const std::string port = rig.rec.PortName();
    ASSERT_NO_FATAL_FAILURE(PlayToTheRecorder(rig, piece, what));
    rig.server.Kill();
    std::this_thread::sleep_for(Engine::kPortCheck * 2);
    std::optional<JackRecorder> again;
    if (what == "back") {
      rig.server.StartAgain();
      again.emplace();
    } else if (what != "still gone") {
      auto ports = ListMidiPorts();
      EXPECT_EQ(std::find(ports.begin(), ports.end(), port), ports.end()) << what;
    }
    if (what == "program ends") return;  // the engine lets the port go

    ASSERT_NO_FATAL_FAILURE(ExpectNextPiece(rig, piece, port, again ? &*again : nullptr, what));
  }
}

INSTANTIATE_TEST_SUITE_P(Afterwards, MidiPortServerEndedWhileIdle,
                         ::testing::Values("back", "still gone", "still gone, ports listed", "program ends"),
                         [](const auto& row) { return RowName(row.param); });

TEST(MidiPort, PortMissingAtOpenFallsBackToTheBuiltInSynth) {
  TempFolder dir;
  JackServer server;
  std::atomic<int> ended = 0;
  Engine engine(EngineOptions{"dummy", kTestFont, true}, [&] { ++ended; });
  engine.SetOutputPort("JACK: nobody:in");
  engine.Open(dir.Write("p.mid", OneNote(0.1)));
  EXPECT_EQ(engine.TakeMissingPort(), "JACK: nobody:in");
  EXPECT_EQ(engine.TakeMissingPort(), std::nullopt);
  EXPECT_EQ(engine.OutputPort(), "");
  EXPECT_EQ(engine.ChannelProgram(0), 0);
  engine.Play();
  for (int i = 0; i < 500 && ended == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ended, 1);
}

// A server that runs no cycle for a while without ending: once the output's
// queue is full, a message waits a moment for room and is given up; the next
// ones are given up at once until a cycle runs again, not after a wait each,
// since the sender holds the engine's lock (and Stop and Close send a round
// of 64 all-off messages from the window's thread). Once the server runs
// again, messages go out again.
TEST(MidiPort, StalledServerHoldsTheSenderOnceNotForEveryMessage) {
  using namespace std::chrono_literals;
  JackServer server;
  JackRecorder rec;
  const std::string input = rec.PortName().substr(std::strlen("JACK: "));
  auto out = std::make_unique<JackMidiOut>(input);
  const std::uint8_t allOff[] = {0xB0, 123, 0};
  server.Pause();
  bool full = false;
  for (int i = 0; i < 100000 && !full; ++i) {
    const auto before = std::chrono::steady_clock::now();
    out->SendNow(allOff, sizeof allOff);
    full = std::chrono::steady_clock::now() - before >= 50ms;
  }
  EXPECT_TRUE(full) << "the queue never filled";
  auto round = std::async(std::launch::async, [&] {
    for (int i = 0; i < 64; ++i) out->SendNow(allOff, sizeof allOff);
  });
  EXPECT_EQ(round.wait_for(2s), std::future_status::ready) << "each message of the round waited for room";
  round.wait();
  server.Resume();
  EXPECT_TRUE(out->Flush(10000ms)) << "the queue did not empty once the server ran again";
  rec.Clear();
  const std::uint8_t note[] = {0x90, 60, 100};
  out->SendNow(note, sizeof note);
  EXPECT_TRUE(rec.WaitFor(1)) << "nothing went out after the stall";
  out.reset();
}

// "停止" pressed while the server stalls with the queue full of the piece's
// notes, and the next piece opened meanwhile: the all-off rounds (Stop's,
// the close's, the reset's) and the reset reach the synth, in that order
// and after the last note that went out, once the server runs again. Notes
// of the stopped piece are what may be dropped.
TEST(MidiPort, AllOffsAndResetOutliveAStall) {
  using namespace std::chrono_literals;
  TempFolder dir;
  PortRig rig;
  // 96 events a millisecond for two seconds: far more than the queue holds.
  SmfTrack t;
  t.Tempo(0, 500000);
  for (int tick = 0; tick < 2000; ++tick)
    for (std::uint8_t i = 0; i < 48; ++i) {
      const std::uint8_t ch = i % 16, key = static_cast<std::uint8_t>(30 + i);
      const std::uint32_t delta = tick > 0 && i == 0 ? 1 : 0;
      if (tick > 0) t.Event(delta, {static_cast<std::uint8_t>(0x80 | ch), key, 0});
      t.Event(tick > 0 ? 0 : delta, {static_cast<std::uint8_t>(0x90 | ch), key, 100});
    }
  rig.engine.Open(dir.Write("dense.mid", WriteSmf(0, 480, {t.End()})));
  rig.engine.Play();
  ASSERT_TRUE(rig.rec.WaitFor(200)) << "the piece did not start";
  rig.server.Pause();
  std::this_thread::sleep_for(400ms);  // the timing thread fills the queue
  rig.rec.Clear();                     // the first piece's reset came before
  rig.engine.Stop();
  rig.engine.Open(dir.Write("next.mid", OneNote(0.1)));
  rig.server.Resume();

  auto allOffs = [](const std::vector<Message>& ms) {
    return std::count_if(ms.begin(), ms.end(), [](const Message& m) {
      return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 120;
    });
  };
  auto until = std::chrono::steady_clock::now() + 10s;
  std::vector<Message> ms;
  do {
    std::this_thread::sleep_for(10ms);
    ms = rig.rec.Messages();
  } while ((allOffs(ms) < 3 * 16 || std::none_of(ms.begin(), ms.end(), IsSysEx)) &&
           std::chrono::steady_clock::now() < until);
  // Three rounds, each All Sound Off, All Notes Off, Reset All Controllers
  // and sustain off on the 16 channels, then the GS reset.
  auto first = std::find_if(ms.begin(), ms.end(), [](const Message& m) {
    return m.bytes.size() == 3 && m.bytes[0] == 0xB0 && m.bytes[1] == 120;
  });
  ASSERT_NE(first, ms.end()) << "no all-off message arrived after the stall";
  ASSERT_GE(ms.end() - first, 3 * 64 + 1);
  for (int round = 0; round < 3; ++round)
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
      const std::uint8_t cc = 0xB0 | ch;
      const Bytes want[] = {{cc, 120, 0}, {cc, 123, 0}, {cc, 121, 0}, {cc, 64, 0}};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(first[round * 64 + ch * 4 + k].bytes, want[k])
            << "round " << round << " channel " << int(ch);
    }
  const Message& reset = first[3 * 64];
  EXPECT_TRUE(IsSysEx(reset));
  EXPECT_EQ(Bytes(reset.bytes.begin(), reset.bytes.begin() + 2), (Bytes{0xF0, 0x41}));
  EXPECT_TRUE(std::none_of(first, first + 3 * 64, IsNote)) << "a note came between the all-off messages";
  rig.engine.Play();
  EXPECT_TRUE(rig.WaitEnded(1)) << "the next piece did not play through";
}

// With no audio device at all a port still plays MIDI; WAV needs the device.
TEST(MidiPort, PlaysWithoutAnAudioDevice) {
  TempFolder dir;
  JackServer server;
  JackRecorder rec;
  std::atomic<int> ended = 0;
  Engine engine(EngineOptions{"no-such-driver", dir.Path("no.sf2"), true}, [&] { ++ended; });
  engine.SetOutputPort(rec.PortName());
  engine.Open(dir.Write("p.mid", OneNote(0.1)));
  engine.Play();
  for (int i = 0; i < 500 && ended == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ended, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto messages = rec.Messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), IsNote), 2);
  try {
    engine.Open(dir.Write("w.wav", {}));
    ADD_FAILURE() << "a WAV file opened without a device";
  } catch (const MediaError& e) {
    EXPECT_NE(e.Kind(), ErrorKind::kUnknown);
  }
}

// What ChasePiece has set up at 1.3 s, message for message: the piece's GS
// reset and the last of its two reverb macros (one address), then channel
// by channel the bank and program, the bank chosen after the program,
// controllers, parameters, the selection the piece left, bend; channel 1
// as its Reset All Controllers left it (its program, then expression, its
// parameter's value and nothing selected); channel 2's modulation; the
// drum kit.
std::vector<Bytes> ChaseAt1300ms(bool sysex) {
  std::vector<Bytes> want;
  if (sysex) {
    Bytes reset = {0xF0};
    reset.insert(reset.end(), GsResetBody().begin(), GsResetBody().end());
    reset.push_back(0xF7);
    want.push_back(reset);
    Bytes macro = {0xF0};
    const auto body = testing::ReverbMacro(2);
    macro.insert(macro.end(), body.begin(), body.end());
    macro.push_back(0xF7);
    want.push_back(macro);
  }
  const std::vector<Bytes> channels = {{0xB0, 0, 8},     {0xB0, 32, 0},    {0xC0, 5},        {0xB0, 0, 16},
                                       {0xB0, 32, 0},    {0xB0, 7, 80},    {0xB0, 10, 32},   {0xB0, 91, 80},
                                       {0xB0, 101, 0},   {0xB0, 100, 0},   {0xB0, 6, 12},    {0xB0, 38, 0},
                                       {0xB0, 101, 127}, {0xB0, 100, 127}, {0xE0, 0, 0x60},  {0xC1, 48},
                                       {0xB1, 11, 100},  {0xB1, 99, 1},    {0xB1, 98, 8},    {0xB1, 6, 70},
                                       {0xB1, 99, 127},  {0xB1, 98, 127},  {0xB1, 101, 127}, {0xB1, 100, 127},
                                       {0xB2, 1, 64},    {0xC9, 16}};
  want.insert(want.end(), channels.begin(), channels.end());
  return want;
}

// Waits until `count` messages have come after the first `from` and no more
// come for a while; returns those after `from`.
std::vector<Bytes> MessagesAfter(const JackRecorder& rec, std::size_t from, std::size_t count) {
  rec.WaitFor(from + count);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<Bytes> out;
  auto messages = rec.Messages();
  for (std::size_t i = from; i < messages.size(); ++i) out.push_back(messages[i].bytes);
  return out;
}

// The last value of each channel's program, plain controller, bend and
// pressure in `messages`: what a module has once they have arrived, told
// without the player's own model of it.
std::map<std::pair<int, int>, Bytes> LastValues(const std::vector<Bytes>& messages) {
  std::map<std::pair<int, int>, Bytes> last;
  for (const Bytes& m : messages) {
    const int kind = m[0] & 0xF0;
    if (kind == 0xB0 && (m[1] == 6 || m[1] == 38 || (m[1] >= 96 && m[1] <= 101) || m[1] >= 120)) continue;
    if (kind == 0xB0 && m[1] == 121) continue;
    if (kind == 0xB0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0)
      last[{m[0], kind == 0xB0 ? m[1] : -1}] = m;
  }
  return last;
}

// A seek sends, after the all-offs and the reset, the state the piece set
// up by then: message for message what ChasePiece holds at 1.3 s, whether
// the piece stood or played (from a later place); and at every stretch of
// the piece the last value of each program, controller, bend and pressure
// is that of the piece's own events before that time.
TEST(MidiPort, SeekSendsTheStateOfPlayingThereFromTheStart) {
  TempFolder dir;
  const auto bytes = testing::ChasePiece();
  const MidiSong song = ParseMidiFile(bytes);
  const std::string path = dir.Write("chase.mid", bytes);
  Bytes reset = {0xF0};
  reset.insert(reset.end(), GsResetBody().begin(), GsResetBody().end());
  reset.push_back(0xF7);
  PortRig rig;
  rig.engine.Open(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "stopped");
    if (playing) {
      rig.engine.Seek(2300 * std::int64_t{Engine::kSampleRate} / 1000);
      rig.engine.Play();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::size_t from = rig.rec.Messages().size();
    rig.engine.Seek(1300 * std::int64_t{Engine::kSampleRate} / 1000);
    const auto want = ChaseAt1300ms(true);
    auto got = MessagesAfter(rig.rec, from, 64 + 1 + want.size() + (playing ? 1 : 0));
    ASSERT_GE(got.size(), 64 + 1 + want.size());
    EXPECT_EQ(got[64], reset) << "the reset after the all-offs";
    EXPECT_EQ(std::vector<Bytes>(got.begin() + 65, got.begin() + 65 + static_cast<long>(want.size())), want);
    if (playing) {
      // The piece goes on from there: the next events are those at 1.5 s.
      ASSERT_GT(got.size(), 65 + want.size());
      EXPECT_EQ(got[65 + want.size()], (Bytes{0xB0, 101, 0}));
      EXPECT_EQ(rig.ended, 0);
      rig.engine.Stop();
    }
  }

  for (std::int64_t t : testing::ChaseTimes()) {
    SCOPED_TRACE(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t from = rig.rec.Messages().size();
    rig.engine.Seek(t * Engine::kSampleRate / 1000000);
    auto got = MessagesAfter(rig.rec, from, 65);
    ASSERT_GE(got.size(), 65u);
    std::vector<Bytes> played;
    for (const MidiEvent& e : song.events)
      if (e.micros * Engine::kSampleRate / 1000000 < t * Engine::kSampleRate / 1000000 && e.status != 0xF0)
        played.push_back((e.status & 0xF0) == 0xC0 || (e.status & 0xF0) == 0xD0
                             ? Bytes{e.status, e.data1}
                             : Bytes{e.status, e.data1, e.data2});
    // The piece's own controller resets and GS resets cut what came before.
    std::size_t since = 0;
    for (std::size_t i = 0; i < song.events.size() && song.events[i].micros < t; ++i)
      if (song.events[i].status == 0xF0 &&
          std::equal(GsResetBody().begin(), GsResetBody().end(),
                     song.sysex.begin() + song.events[i].sysexOffset,
                     song.sysex.begin() + song.events[i].sysexOffset + song.events[i].sysexLength))
        since = i;
    std::vector<Bytes> after;
    for (std::size_t i = since; i < song.events.size() && song.events[i].micros < t; ++i) {
      const MidiEvent& e = song.events[i];
      if (e.status == 0xF0) continue;
      after.push_back((e.status & 0xF0) == 0xC0 || (e.status & 0xF0) == 0xD0
                          ? Bytes{e.status, e.data1}
                          : Bytes{e.status, e.data1, e.data2});
    }
    auto want = LastValues(after);
    // Reset All Controllers on channel 1 at 1 s takes away its sustain,
    // pressure and bend.
    if (t > 1000000) {
      want.erase({0xB1, 64});
      want.erase({0xD1, -1});
    }
    EXPECT_EQ(LastValues(std::vector<Bytes>(got.begin() + 65, got.end())), want);
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const Bytes& m) { return (m[0] & 0xF0) == 0x90; }))
        << "a note was sent";
  }
}

// "再開" after "停止" to a port: the all-offs at the stop reset the
// controllers, so the channels' state goes again (without a reset or the
// SysEx messages) before the piece goes on.
TEST(MidiPort, PlayAfterStopSendsTheChannelsStateAgain) {
  TempFolder dir;
  PortRig rig;
  rig.engine.Open(dir.Write("chase.mid", testing::ChasePiece()));
  rig.engine.Seek(1300 * std::int64_t{Engine::kSampleRate} / 1000);
  rig.engine.Play();
  rig.engine.Stop();
  ASSERT_LT(rig.engine.Position(), 1500 * std::int64_t{Engine::kSampleRate} / 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::size_t from = rig.rec.Messages().size();
  rig.engine.Play();
  const auto want = ChaseAt1300ms(false);
  auto got = MessagesAfter(rig.rec, from, want.size() + 1);
  ASSERT_GT(got.size(), want.size());
  EXPECT_EQ(std::vector<Bytes>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(got[want.size()], (Bytes{0xB0, 101, 0})) << "then the piece at 1.5 s";
}

// The volume goes to a port as the universal Master Volume message: after
// the reset when below 100 %, at once when it changes; a piece's own master
// volume is scaled by it.
TEST(MidiPort, VolumeIsTheMasterVolumeMessage) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).SysEx(480, {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x60}).Event(0, {0x90, 60, 100});
  t.Event(960, {0x80, 60, 0}).End();
  auto master = [](int value) {
    return Bytes{0xF0,
                 0x7F,
                 0x7F,
                 0x04,
                 0x01,
                 static_cast<std::uint8_t>(value & 0x7F),
                 static_cast<std::uint8_t>(value >> 7),
                 0xF7};
  };
  PortRig rig;
  rig.engine.SetVolume(50);
  rig.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  auto got = MessagesAfter(rig.rec, 0, 64 + 2);
  ASSERT_GE(got.size(), 66u);
  EXPECT_EQ(got[64][0], 0xF0) << "the reset";
  EXPECT_EQ(got[65], master(8191)) << "then the volume";
  EXPECT_EQ(got.size(), 66u);

  rig.engine.Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::size_t from = rig.rec.Messages().size();
  rig.engine.SetVolume(25);
  EXPECT_EQ(MessagesAfter(rig.rec, from, 1), std::vector<Bytes>{master(4095)});
  // The piece's own master volume, 0x3000 of 0x3FFF, at a quarter.
  ASSERT_TRUE(rig.WaitEnded(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the end's messages on their way
  auto all = rig.rec.Messages();
  EXPECT_TRUE(
      std::any_of(all.begin(), all.end(), [&](const Message& m) { return m.bytes == master(0x3000 / 4); }));
  from = all.size();
  rig.engine.SetVolume(100);
  EXPECT_EQ(MessagesAfter(rig.rec, from, 1), std::vector<Bytes>{master(0x3FFF)});
  from = rig.rec.Messages().size();
  rig.engine.SetVolume(100);
  EXPECT_EQ(MessagesAfter(rig.rec, from, 0).size(), 0u) << "no change, no message";
}

// The System Exclusive messages of the state a seek sends go to a JACK port
// as the piece's own do: at the wire rate with the gap after large ones, the
// first after the reset's settle, and the piece goes on after the last.
TEST(MidiPort, SeekPacesTheStatesSysExOnTheWire) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000);
  for (std::uint8_t part = 0; part < 3; ++part) {
    std::vector<std::uint8_t> body = {0x41, 0x10, 0x42, 0x12, 0x41, part, 0x00};
    body.resize(300, 0x10);  // a large data set to three addresses
    t.SysEx(0, body);
  }
  t.Event(960, {0x90, 60, 100}).Event(960, {0x80, 60, 0}).End();  // a note from 1 to 2 s
  PortRig rig;
  rig.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t from = rig.rec.Messages().size();
  rig.engine.Play();
  ASSERT_TRUE(rig.rec.WaitFor(from + 3));    // the piece's own three, paced
  rig.engine.Seek(Engine::kSampleRate / 2);  // half a second in
  ASSERT_TRUE(rig.rec.WaitFor(from + 3 + 64 + 1 + 3 + 1));
  std::vector<Message> big;
  std::optional<Message> note;
  for (const Message& m : rig.rec.Messages())
    if (m.bytes.size() == 302)
      big.push_back(m);
    else if ((m.bytes[0] & 0xF0) == 0x90)
      note = m;
  ASSERT_GE(big.size(), 6u) << "three played, three in the state";
  ASSERT_TRUE(note);
  const PortTiming timing;
  const std::int64_t wire = 302 * 1000000 / PortTiming::kWireBytesPerSecond +
                            std::chrono::duration_cast<std::chrono::microseconds>(timing.sysexGap).count();
  const std::int64_t period = 256 * 1000000 / 44100 + 1;
  for (std::size_t i = big.size() - 2; i < big.size(); ++i)
    EXPECT_GE(big[i].frameMicros - big[i - 1].frameMicros, wire - period) << "state message " << i;
  // The note at 1 s: half a second after the state is out.
  EXPECT_GE(note->frameMicros - big.back().frameMicros, wire + 500000 - period);
}

// A piece of 24 hours to a port: seeks far into it start no burst of notes
// (at most the note due), and one past the end ends it once.
TEST(MidiPort, SeekInADayLongPieceAndPastItsEnd) {
  TempFolder dir;
  SmfTrack day;
  day.Tempo(0, 500000).Event(0, {0xC0, 0});
  for (int s = 0; s < 24 * 3600 - 1; ++s)
    day.Event(s == 0 ? 0 : 480, {0x90, 60, 100}).Event(480, {0x80, 60, 0});
  day.End(960);
  PortRig rig;
  rig.engine.Open(dir.Write("day.mid", WriteSmf(0, 480, {day})));
  rig.engine.Play();
  for (std::int64_t s : {43200, 86000, 3600}) {
    const std::size_t from = rig.rec.Messages().size();
    rig.engine.Seek(s * Engine::kSampleRate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto got = MessagesAfter(rig.rec, from, 0);
    EXPECT_LE(std::count_if(got.begin(), got.end(), [](const Bytes& m) { return (m[0] & 0xF0) == 0x90; }), 1)
        << s << " s";
    EXPECT_EQ(rig.ended, 0);
    const std::int64_t at = rig.engine.Position() / Engine::kSampleRate;
    EXPECT_GE(at, s);
    EXPECT_LT(at, s + 5);
  }
  rig.engine.Seek(std::int64_t{25} * 3600 * Engine::kSampleRate);
  ASSERT_TRUE(rig.WaitEnded(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(rig.ended, 1);
  EXPECT_FALSE(rig.engine.Playing());
}

}  // namespace
}  // namespace media
