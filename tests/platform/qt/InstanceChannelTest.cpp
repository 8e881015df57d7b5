// The socket through which a second start hands its files to the running
// program: both ends in one process, the starting side on a thread of its
// own, the listening side played by the test.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/InstanceChannel.h"
#include "tests/support/TempFolder.h"

namespace qtserver::channel {
namespace {

using testing_support::TempFolder;

// A socket file at `path` whose program is gone: bound, never listened on,
// closed.
void LeaveStaleSocket(const std::string& path) {
  // Binding creates the file and closing the descriptor does not remove it, so a name stays behind
  // at which a connection is refused.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  // This assertion returns from the helper only; the calling test goes on after a failure here.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// The next connection on `listener` within `ms`, or -1.
int AcceptWithin(const Listener& listener, int ms) {
  pollfd p{listener.fd, POLLIN, 0};
  // Both a timeout (0) and an error (-1) from poll end as -1. With `ms` 0 this only asks whether a
  // connection is already queued.
  if (::poll(&p, 1, ms) != 1) return -1;
  return ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Plays the running program for one connection: reads the whole list, then
// answers with `answer` (nothing when `answer` is 0). Returns the list.
std::vector<std::string> Serve(const Listener& listener, char answer) {
  // The checks below are EXPECTs because an ASSERT needs a function returning void; the early
  // return takes its place when nothing connected.
  const int fd = AcceptWithin(listener, 5000);
  EXPECT_GE(fd, 0) << "the start did not connect";
  if (fd < 0) return {};
  EXPECT_TRUE(PeerIsOwnUser(fd));
  Reader reader;
  char chunk[4096];
  // Reading stops as soon as the reader has the whole list, not at the end of the stream: the
  // start keeps its end open for the answer, so waiting for its close would stall both sides.
  while (reader.state() == Reader::State::kMore) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    reader.Feed(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(reader.state(), Reader::State::kDone);
  // With 0 nothing is written, and the start sees only the connection closing after its list was
  // read.
  if (answer != 0) {
    EXPECT_EQ(::write(fd, &answer, 1), 1);
  }
  // Only a taken list has a further step: the start sends the same byte back, and the read waits
  // for it. The other answers end the exchange at once.
  if (answer == kTaken) {
    char confirmation = 0;
    EXPECT_EQ(::read(fd, &confirmation, 1), 1);
    EXPECT_EQ(confirmation, kTaken) << "the start did not confirm";
  }
  ::close(fd);
  return reader.TakeFiles();
}

// HandOver blocks until it is answered, so it needs its own thread while the test plays the other
// end. The returned future must be kept: one from std::async waits in its destructor, which would
// block the test before it could serve the connection. Path and files are copied into the lambda,
// so the caller's temporaries may go.
std::future<HandOverResult> StartHandOver(const std::string& path, std::vector<std::string> files,
                                          int answerMs = 5000) {
  return std::async(std::launch::async,
                    [path, files = std::move(files), answerMs] { return HandOver(path, files, answerMs); });
}

TEST(InstanceChannel, HandsListsOverWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
  };
  // Each path has 213 to 215 characters, so 400 of them make 85890 bytes even without separators,
  // against the 4096 that Serve reads at a time.
  std::vector<std::string> many;  // more than one read
  for (int i = 0; i < 400; ++i)
    many.push_back("/home/u/" + std::string(200, 'x') + std::to_string(i) + ".mid");
  const Case cases[] = {
      {"no files (bring the window to the front)", {}},
      {"one file", {"/home/u/song.mid"}},
      {"Shift-JIS bytes, spaces, several files",
       {"/home/u/\x83\x65\x83\x58\x83\x67.lzh", "/home/u/with space.mid", "/x"}},
      {"a long list", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no socket of an earlier case can be at the path.
    TempFolder folder;
    Listener listener = Listen(folder / "orvella-1.socket");
    ASSERT_GE(listener.fd, 0) << std::strerror(errno);
    auto result = StartHandOver(listener.path, c.files);
    // Serving has to come before result.get(), which blocks until the start has its answer.
    EXPECT_EQ(Serve(listener, kTaken), c.files);
    EXPECT_EQ(result.get(), HandOverResult::kTaken);
    Close(listener);
  }
}

TEST(InstanceChannel, ReaderTakesBytesInAnyPieces) {
  // The empty path in the middle does not come out again: the list taken at the end has two
  // entries.
  const std::string message = Encode({"/a", "", "/b\xe6\xac\xa1"});
  Reader bytewise;
  // Stops one byte short of the end, since each incomplete prefix must leave the reader asking for
  // more and only the last byte may finish it.
  for (std::size_t i = 0; i + 1 < message.size(); ++i) {
    ASSERT_EQ(bytewise.Feed(&message[i], 1), Reader::State::kMore) << "at byte " << i;
  }
  EXPECT_EQ(bytewise.Feed(&message.back(), 1), Reader::State::kDone);
  // Bytes after the list belong to no list.
  EXPECT_EQ(bytewise.Feed("/c\0", 3), Reader::State::kDone);
  EXPECT_EQ(bytewise.TakeFiles(), (std::vector<std::string>{"/a", "/b\xe6\xac\xa1"}));

  // A length over the limit ends the read at the header, before any body.
  const std::uint32_t over = kMaxMessage + 1;
  // The length goes out with its most significant byte first, as Header() below writes it too.
  const char header[4] = {static_cast<char>(over >> 24), static_cast<char>(over >> 16),
                          static_cast<char>(over >> 8), static_cast<char>(over)};
  Reader tooLarge;
  EXPECT_EQ(tooLarge.Feed(header, 4), Reader::State::kTooLarge);

  // Paths no file can have: longer than PATH_MAX, or a name in it longer
  // than NAME_MAX. The longest of each still comes through.
  const std::string longest = "/" + std::string(kMaxName, 'n');
  // Full-length names are added while they fit, then a shorter one fills the rest. With limits of
  // 255 and 4095, for example, 15 names of 256 bytes with their slash make 3840, and a slash and
  // 254 letters reach 4095. The rest must be at least one byte, for the slash, or the unsigned
  // subtraction wraps.
  std::string deepest;
  while (deepest.size() + 1 + kMaxName <= kMaxPath) deepest += longest;
  deepest += "/" + std::string(kMaxPath - deepest.size() - 1, 'd');
  ASSERT_EQ(deepest.size(), kMaxPath);
  // The last path is below the message limit on purpose: with "/a" and a NUL after each path the
  // body comes to kMaxMessage - 3, so it is the path's length that gets it refused, not the
  // list's.
  struct Case {
    std::string path;
    Reader::State state;
  } cases[] = {{longest, Reader::State::kDone},
               {deepest, Reader::State::kDone},
               {longest + "n", Reader::State::kTooLarge},
               {deepest + "d", Reader::State::kTooLarge},
               {"/" + std::string(kMaxMessage - 8, 'x'), Reader::State::kTooLarge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    // The check for a single path and the reader must agree, or a path could pass one and fail the
    // other.
    EXPECT_EQ(PathWithinBounds(c.path), c.state == Reader::State::kDone);
    // A good path goes first, so a bad one is met in the middle of a list and still turns the
    // whole list down.
    const std::string bytes = Encode({"/a", c.path});
    Reader reader;
    EXPECT_EQ(reader.Feed(bytes.data(), bytes.size()), c.state);
    if (c.state == Reader::State::kDone) {
      EXPECT_EQ(reader.TakeFiles(), (std::vector<std::string>{"/a", c.path}));
    }
  }
}

// Walks through the ways a hand-over can fail and which result each gives. The blocks after
// Listen() share one listener, and each accepts its own connection, so the next block starts with
// an empty queue.
TEST(InstanceChannel, FailuresAreNotReportedAsTaken) {
  TempFolder folder;
  const std::string path = folder / "orvella-1.socket";
  EXPECT_EQ(HandOver(path, {"/a"}, 1000), HandOverResult::kNotListening) << "no socket at all";
  LeaveStaleSocket(path);
  EXPECT_EQ(HandOver(path, {"/a"}, 1000), HandOverResult::kNotListening) << "a stale socket";

  Listener listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  {
    SCOPED_TRACE("the program reads the list and ends the connection without answering (it is ending)");
    auto result = StartHandOver(path, {"/a"});
    // A connection closed without a byte counts as the program ending, the same result as an
    // explicit kEnding.
    EXPECT_EQ(Serve(listener, 0), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(result.get(), HandOverResult::kEnding);
  }
  {
    SCOPED_TRACE("the program answers that it is ending");
    auto result = StartHandOver(path, {"/a"});
    Serve(listener, kEnding);
    EXPECT_EQ(result.get(), HandOverResult::kEnding);
  }
  {
    SCOPED_TRACE("the program refuses the list");
    auto result = StartHandOver(path, {"/a"});
    Serve(listener, kRefused);
    EXPECT_EQ(result.get(), HandOverResult::kRefused);
  }
  {
    SCOPED_TRACE("the program answers something else");
    auto result = StartHandOver(path, {"/a"});
    // A byte that is none of the known answers counts as no answer, unlike a closed connection.
    Serve(listener, 7);
    EXPECT_EQ(result.get(), HandOverResult::kNoAnswer);
  }
  {
    SCOPED_TRACE("the program takes the connection but never answers");
    auto result = StartHandOver(path, {"/a"}, 300);
    // The connection stays open until the result is in. Closing it earlier would look like a
    // program that is ending and give kEnding instead of the timeout.
    const int fd = AcceptWithin(listener, 5000);
    EXPECT_EQ(result.get(), HandOverResult::kNoAnswer);
    ::close(fd);
  }
  Close(listener);
}

TEST(InstanceChannel, ListeningReplacesAStaleSocketWithAPrivateOne) {
  TempFolder folder;
  const std::string path = folder / "orvella-1.socket";
  LeaveStaleSocket(path);
  Listener listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  struct stat st {};
  // lstat, not stat, so that a link at the path would show as a link and not as what it points to.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto result = StartHandOver(path, {"/a"});
  EXPECT_EQ(Serve(listener, kTaken), (std::vector<std::string>{"/a"}));
  EXPECT_EQ(result.get(), HandOverResult::kTaken);

  // A later program's socket in the place is not removed by this one's end.
  Listener later = Listen(path);
  // The first listener is still open here: its file is replaced under it, so its Close() must
  // notice that the name now belongs to another socket.
  ASSERT_GE(later.fd, 0) << std::strerror(errno);
  Close(listener);
  EXPECT_TRUE(folder.Exists("orvella-1.socket"));
  Close(later);
  // The later listener still owns the file at the path, so its Close() does remove it.
  EXPECT_FALSE(folder.Exists("orvella-1.socket"));
}

TEST(InstanceChannel, ALinkAtTheSocketsPlaceIsNeitherFollowedNorItsTargetTouched) {
  TempFolder folder;
  const std::string path = folder / "orvella-1.socket";
  // Somebody else's program listening elsewhere, and a link to it.
  Listener decoy = Listen(folder.Folder("elsewhere") + "/decoy.socket");
  ASSERT_GE(decoy.fd, 0) << std::strerror(errno);
  folder.Link("orvella-1.socket", decoy.path);

  EXPECT_EQ(HandOver(path, {"/secret"}, 1000), HandOverResult::kNotListening);
  // No wait is needed: HandOver has returned, so a connection made through the link would already
  // be queued.
  EXPECT_EQ(AcceptWithin(decoy, 0), -1) << "the start connected through the link";

  Listener listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the link is still there";
  // Replacing the link removes the link itself; the socket it pointed to keeps its name.
  EXPECT_TRUE(folder.Exists("elsewhere/decoy.socket"));
  Close(listener);
  Close(decoy);

  // A link to a file: the file stays as it was.
  const std::string file = folder.File("elsewhere/notes.txt", "keep");
  // Closing the listener above removed its socket, which frees the name for this second link.
  folder.Link("orvella-1.socket", file);
  listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The four bytes of "keep": the file was neither replaced nor emptied.
  EXPECT_EQ(st.st_size, 4);
  Close(listener);
}

TEST(InstanceChannel, AnythingElseAtTheSocketsPlaceIsLeftAlone) {
  TempFolder folder;
  folder.File("orvella-1.socket", "keep");
  // Cleared first, so that the EEXIST below can only come from this call.
  errno = 0;
  // Stale sockets and links are replaced, but a regular file makes Listen fail and stays where it
  // is.
  EXPECT_EQ(Listen(folder / "orvella-1.socket").fd, -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(folder.Exists("orvella-1.socket"));
  EXPECT_EQ(HandOver(folder / "orvella-1.socket", {"/a"}, 1000), HandOverResult::kNotListening);
}

TEST(InstanceChannel, ASocketOfAnotherUserIsNotConnectedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
  TempFolder folder;
  Listener listener = Listen(folder / "orvella-1.socket");
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  ASSERT_EQ(::chown(listener.path.c_str(), 65534, 65534), 0);
  // The socket is live and was reachable a moment ago, so only its changed owner can lead to this
  // result.
  EXPECT_EQ(HandOver(listener.path, {"/a"}, 1000), HandOverResult::kNotListening);
  EXPECT_EQ(AcceptWithin(listener, 0), -1);
  Close(listener);
}

// The running program's side driven by the test: a server on a listener,
// its loop run by poll in the test's thread.
struct ServerRig {
  // Builds the server on a listener in the rig's own folder; without a `room` every list is let
  // in. The callbacks hold `this`, so the rig must stay at one address as long as the server
  // lives.
  explicit ServerRig(ServerLimits limits = ServerLimits(), Server::Room room = nullptr) {
    Listener listener = Listen(Path());
    EXPECT_GE(listener.fd, 0) << std::strerror(errno);
    if (!room) room = [](std::size_t, std::size_t) { return true; };
    server = std::make_unique<Server>(
        listener, [this](int fd, bool on) { on ? (void)watched.insert(fd) : (void)watched.erase(fd); }, room,
        [this](std::vector<std::string> files) { taken.push_back(std::move(files)); }, limits);
  }
  std::string Path() const { return folder / "orvella-1.socket"; }
  // Runs the loop for `ms`, or until `done` says so.
  void Pump(int ms, const std::function<bool()>& done = nullptr) {
    // One round polls the watched descriptors, hands the ready ones to the server and then expires
    // connections. Polls last at most 10 ms, so `done` and the time limits are looked at often
    // even when nothing arrives. Nothing is served between calls, which some cases below rely on.
    const long long until = NowMs() + ms;
    while (NowMs() < until && !(done && done())) {
      // Built anew each round, because the server adds and removes descriptors through its
      // callback while it works.
      std::vector<pollfd> fds;
      for (int fd : watched) fds.push_back({fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 10);
      for (const pollfd& p : fds) {
        // An earlier Ready() in this round may have ended this connection; its descriptor is then
        // no longer watched and must not be passed on.
        if (p.revents == 0 || watched.count(p.fd) == 0) continue;
        if (p.fd == server->ListenFd()) ++listenerWakes;
        server->Ready(p.fd, NowMs());
        // Taken after each event and not once a round, so a peak within a round is seen as well.
        most = std::max(most, server->Connections());
      }
      // Runs in rounds without events too, since an idle connection causes none.
      server->Expire(NowMs());
    }
  }
  // Declared first, so the folder exists when the constructor's body asks for Path(), and it is
  // destroyed after the server.
  TempFolder folder;
  std::set<int> watched;
  std::vector<std::vector<std::string>> taken;
  std::size_t most = 0;  // connections at once
  int listenerWakes = 0;
  // Declared last and therefore destroyed first, while the members its callbacks write to still
  // exist.
  std::unique_ptr<Server> server;
};

// A connection of the test's own, non-blocking; -1 when refused.
int Connect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  // On a non-blocking Unix socket a full queue fails at once and does not wait, so -1 can also
  // mean that the listener has too many connections pending.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Most significant byte first: 100 becomes 0, 0, 0, 100, and 2u << 20 becomes 0, 0x20, 0, 0. Tests
// use it to announce a body they never send in full.
std::string Header(std::uint32_t size) {
  return {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
          static_cast<char>(size)};
}

// The answer byte waiting on `fd` (0: none; -1: the connection was ended).
int AnswerOn(int fd) {
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  if (n == 1) return byte;
  // A read of 0 bytes is an orderly close and leaves errno unset, so it is tested first. Errors
  // other than "nothing there yet", such as a reset, count as ended too.
  return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ? -1 : 0;
}

// What others can make the running program hold, and what a start hears:
// every case of the channel that is not an ordinary hand-over.
TEST(InstanceChannel, ConnectionsAreBoundedAndEveryAnswerTrue) {
  const std::vector<std::string> song = {"/home/u/song.mid"};
  // Each case is a function returning void, so a failed ASSERT leaves only that case and the loop
  // at the end goes on with the next.
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"idle connections: a few at once, each ended when idle or when a newer one waits, and a start "
       "behind a hundred of them hands over",
       [&] {
         ServerRig rig(ServerLimits{4, 50, 1000, 5000});
         std::vector<int> idle;
         // Nothing is accepted during this loop, so the connections wait in the socket's queue; an
         // entry is -1 where the queue was full.
         for (int i = 0; i < 100; ++i) idle.push_back(Connect(rig.Path()));
         auto result = StartHandOver(rig.Path(), song);
         // The real start comes last, behind the idle ones, and is reached only if the server
         // gives up older connections for newer ones.
         rig.Pump(10000, [&] { return !rig.taken.empty(); });
         EXPECT_EQ(result.get(), HandOverResult::kTaken);
         EXPECT_EQ(rig.taken, (std::vector<std::vector<std::string>>{song}));
         EXPECT_LE(rig.most, 4u);
         rig.Pump(1500);
         EXPECT_EQ(rig.server->Connections(), 0u) << "idle connections were kept";
         for (int fd : idle) ::close(fd);
       }},
      {"a slow sender: ended when its time is up although never idle",
       [&] {
         ServerRig rig(ServerLimits{4, 50, 300, 800});
         const int fd = Connect(rig.Path());
         // The header announces 100 bytes and the loop below sends at most 15, so this list can
         // never be complete.
         ASSERT_EQ(::send(fd, Header(100).data(), 4, MSG_NOSIGNAL), 4);
         int answer = 0;
         // A byte goes out about every 100 ms, so the gaps stay well under 300, while 15 rounds
         // last about 1500 ms, past the 800 in the limits.
         for (int i = 0; i < 15 && answer == 0; ++i) {
           rig.Pump(100);
           (void)::send(fd, "/", 1, MSG_NOSIGNAL);
           answer = AnswerOn(fd);
         }
         EXPECT_EQ(answer, -1) << "the slow connection was not ended";
         EXPECT_EQ(rig.server->Connections(), 0u);
         EXPECT_TRUE(rig.taken.empty());
         ::close(fd);
       }},
      {"huge lists: the bytes of all connections together are bounded, the rest refused",
       [&] {
         // Each connection announces 2 MiB against a total of 3 MiB: the first fits, and a second
         // would make 4 MiB, so two of the three are refused.
         ServerRig rig(ServerLimits{8, 50, 3000, 10000, 3u << 20});
         std::vector<int> fds;
         // Each path takes 256 bytes with its slash and NUL, so 4096 of them make exactly 1 MiB,
         // half of what the header announces.
         std::string part;  // a megabyte of paths
         while (part.size() < (1u << 20)) part += "/" + std::string(254, 'x') + '\0';
         for (int i = 0; i < 3; ++i) {
           fds.push_back(Connect(rig.Path()));
           (void)::send(fds.back(), (Header(2u << 20) + part).data(), 4 + part.size(), MSG_NOSIGNAL);
         }
         rig.Pump(500);
         int refused = 0;
         for (int fd : fds) refused += AnswerOn(fd) == kRefused;
         EXPECT_EQ(refused, 2);
         // Only 1 MiB was offered to the connection, so this figure shows that the announced size
         // is counted and not the bytes received.
         EXPECT_EQ(rig.server->Buffered(), 2u << 20);
         for (int fd : fds) ::close(fd);
         // The server learns of the closed connections only while it is pumped, and then has to
         // give their bytes back.
         rig.Pump(200);
         EXPECT_EQ(rig.server->Buffered(), 0u);
         // A path no file can have, and a list over the limit.
         for (const std::string& path :
              {"/" + std::string(kMaxPath, 'p'), "/" + std::string(kMaxMessage, 'p')}) {
           auto result = StartHandOver(rig.Path(), {path});
           // Waits by pumping, not with get(): the server runs on this thread, so blocking here
           // would leave the start without an answer.
           rig.Pump(3000,
                    [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
           EXPECT_EQ(result.get(), HandOverResult::kRefused) << path.size();
         }
         EXPECT_TRUE(rig.taken.empty());
       }},
      {"the program's own room for waiting lists: a list past it refused",
       [&] {
         // The one path of `song` has 16 characters and stays under 100; the later one has 201 and
         // does not.
         ServerRig rig(ServerLimits(), [](std::size_t bytes, std::size_t) { return bytes < 100; });
         auto small = StartHandOver(rig.Path(), song);
         rig.Pump(3000, [&] { return !rig.taken.empty(); });
         EXPECT_EQ(small.get(), HandOverResult::kTaken);
         auto big = StartHandOver(rig.Path(), {"/" + std::string(200, 'b')});
         rig.Pump(3000, [&] { return big.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
         EXPECT_EQ(big.get(), HandOverResult::kRefused);
         // Still the first list alone: a refused one never reaches the callback.
         EXPECT_EQ(rig.taken.size(), 1u);
       }},
      {"many starts at once: every one handed over, a few connections at a time",
       [&] {
         ServerRig rig(ServerLimits{3, 50, 3000, 10000});
         std::vector<std::future<HandOverResult>> starts;
         for (int i = 0; i < 20; ++i)
           starts.push_back(StartHandOver(rig.Path(), {"/song" + std::to_string(i)}, 10000));
         // The starts get 10000 ms for their answers, since with three connections at a time most
         // of the twenty have to wait their turn.
         rig.Pump(15000, [&] { return rig.taken.size() == 20; });
         EXPECT_EQ(rig.taken.size(), 20u);
         for (auto& start : starts) EXPECT_EQ(start.get(), HandOverResult::kTaken);
         EXPECT_LE(rig.most, 3u);
       }},
      {"no descriptor left: accepting pauses instead of spinning, and goes on after",
       [&] {
         ServerRig rig(ServerLimits{8, 50, 3000, 10000, 1u << 20, 200});
         std::vector<int> clients;
         // Connecting succeeds before anyone accepts, so all four clients are queued when the
         // descriptors run out.
         for (int i = 0; i < 4; ++i) clients.push_back(Connect(rig.Path()));
         rlimit old{};
         ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
         // No descriptor above the highest one open now.
         const int top = ::dup(0);
         ::close(top);
         rlimit tight = old;
         // dup gave the lowest free number, and the limit is one above the highest number allowed.
         // If 0 to 11 are open, `top` is 12 and a limit of 12 leaves no free number for accept.
         // Only the soft limit changes, so it can be raised again.
         tight.rlim_cur = static_cast<rlim_t>(top);
         ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
         rig.Pump(600);
         // Both figures are kept now and checked after the limit is restored, so that a failed
         // check does not have to report without descriptors.
         const int wakes = rig.listenerWakes;
         const std::size_t accepted = rig.server->Connections();
         ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
         // A listener with queued clients stays readable, so without a pause every poll would
         // return at once and the count would go far past 10.
         EXPECT_LE(wakes, 10) << "the loop woke for the listener again and again";
         EXPECT_EQ(accepted, 0u);
         rig.Pump(1000, [&] { return rig.server->Connections() == clients.size(); });
         EXPECT_EQ(rig.server->Connections(), clients.size()) << "accepting did not go on";
         for (int fd : clients) ::close(fd);
       }},
      {"the program ending: a waiting start hears it, later ones find no socket",
       [&] {
         ServerRig rig;
         const int sending = Connect(rig.Path());
         (void)::send(sending, Header(100).data(), 4, MSG_NOSIGNAL);
         // Makes sure the half-sent list is an accepted connection, while the start that follows
         // stays in the queue: the two are told in different states.
         rig.Pump(2000, [&] { return rig.server->Connections() > 0; });
         auto waiting = StartHandOver(rig.Path(), song);  // in the socket's queue
         // Gives the other thread time to connect. Pumping instead would accept it and lose the
         // queued case.
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
         rig.server->Ending();
         // Not taken, and told so: it starts again, as the program.
         EXPECT_EQ(waiting.get(), HandOverResult::kEnding);
         EXPECT_EQ(AnswerOn(sending), kEnding);
         ::close(sending);
         EXPECT_FALSE(rig.folder.Exists("orvella-1.socket"));
         EXPECT_EQ(HandOver(rig.Path(), song, 1000), HandOverResult::kNotListening);
         EXPECT_TRUE(rig.taken.empty());
       }},
      {"a start that gave up waiting: its files are not played later either",
       [&] {
         ServerRig rig;
         // Called on the test's own thread, so no Pump() can run and the wait has to time out.
         EXPECT_EQ(HandOver(rig.Path(), song, 200), HandOverResult::kNoAnswer);  // nobody read it yet
         // The connection and its whole list are still in the queue and are read now. Without the
         // start's confirmation the list must be dropped, or the files would be played after the
         // start had reported failure.
         rig.Pump(500);
         EXPECT_TRUE(rig.taken.empty()) << "the files of a failed start were played";
         EXPECT_EQ(rig.server->Connections(), 0u);
       }},
      {"planted paths: the lock opened only as a regular file of the user's own",
       [&] {
         TempFolder folder;
         const std::string target = folder / "target";
         // The target does not exist, so an open that creates files and follows links would make
         // it.
         folder.Link("link.lock", target);
         folder.Folder("folder.lock");
         // An ordinary open of a FIFO can block until another process opens its other end, so this
         // also checks that OpenLock returns.
         ASSERT_EQ(::mkfifo((folder / "fifo.lock").c_str(), 0600), 0);
         errno = 0;
         EXPECT_EQ(OpenLock(folder / "link.lock"), -1);
         EXPECT_EQ(errno, ELOOP);
         EXPECT_FALSE(folder.Exists("target")) << "the lock was made through the link";
         EXPECT_EQ(OpenLock(folder / "folder.lock"), -1);
         EXPECT_EQ(OpenLock(folder / "fifo.lock"), -1);
         // Only this part needs root, so it is left out without skipping the rest of the case.
         if (::geteuid() == 0) {
           folder.File("theirs.lock", "");
           ASSERT_EQ(::chown((folder / "theirs.lock").c_str(), 65534, 65534), 0);
           errno = 0;
           EXPECT_EQ(OpenLock(folder / "theirs.lock"), -1);
           EXPECT_EQ(errno, EPERM);
         }
         const int fd = OpenLock(folder / "own.lock");
         ASSERT_GE(fd, 0) << std::strerror(errno);
         struct stat st {};
         ASSERT_EQ(::fstat(fd, &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0600u);
         // The record of where the program listens, or why it does not.
         EXPECT_EQ(ReadRecord(fd).kind, Record::Kind::kNone);
         WriteRecord(fd, {Record::Kind::kListening, folder / "orvella-1.socket"});
         EXPECT_EQ(ReadRecord(fd).text, folder / "orvella-1.socket");
         // The new text is shorter than the path written before, so nothing of the old record may
         // remain behind it.
         WriteRecord(fd, {Record::Kind::kAlone, "why"});
         EXPECT_EQ(ReadRecord(fd).kind, Record::Kind::kAlone);
         EXPECT_EQ(ReadRecord(fd).text, "why");
         ::close(fd);
         // A socket path too long for an address becomes a short one.
         const std::string deep = "/" + std::string(60, 'd');
         EXPECT_EQ(SocketPathFor("/run/user/0", ":0"), "/run/user/0/orvella-:0.socket");
         // In full this would take 61 + 9 + 40 + 7 = 117 characters, more than the 107 that fit an
         // address beside its terminator.
         const std::string shortened = SocketPathFor(deep, std::string(40, 'k'));
         EXPECT_FALSE(shortened.empty());
         EXPECT_LE(shortened.size(), 107u);
         // Shortened names must still differ for different keys, or two programs would share one
         // socket.
         EXPECT_NE(shortened, SocketPathFor(deep, std::string(41, 'k')));
         // The folder alone has 111 characters, so no name in it can fit and the result is empty.
         EXPECT_EQ(SocketPathFor("/" + std::string(110, 'd'), ":0"), "");
       }},
      {"another user's folder: neither their runtime folder nor their /tmp name is used",
       [&] {
         // The skip returns from this function only, and as this is the last case none of the
         // others is lost.
         if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
         TempFolder folder;
         const std::string runtime = folder.Folder("runtime");
         ::chmod(runtime.c_str(), 0700);
         // The mode was set to 0700 first, so the owner is the only thing wrong with the folder.
         ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
         const std::string tmp = folder.Folder("tmp");
         const std::string planted = tmp + "/orvella-" + std::to_string(::geteuid());
         ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
         ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
         const std::string cache = folder / "home/.cache";
         EXPECT_EQ(InstanceFolder(runtime.c_str(), tmp, cache), cache + "/orvella/run");
         // None of these existed before the call, so each level was made by it and must be
         // private, not just the last.
         for (const std::string& made :
              {folder / "home", cache, cache + "/orvella", cache + "/orvella/run"}) {
           struct stat st {};
           ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
           EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
         }
         // Their folder made private to them is still theirs: not used.
         EXPECT_EQ(InstanceFolder(nullptr, tmp, ""), "");
         ::rmdir(planted.c_str());
         // With the planted folder gone the same name is used, ahead of the cache folder, which is
         // given as well.
         EXPECT_EQ(InstanceFolder(nullptr, tmp, cache), planted);
       }},
  };
  // Each case builds its own rig or folder, so none depends on what an earlier one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace
}  // namespace qtserver::channel
