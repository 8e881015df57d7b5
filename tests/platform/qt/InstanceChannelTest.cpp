// The socket through which a second start hands its files to the running
// program: both ends in one process, the starting side on a thread of its
// own, the listening side played by the test.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/qt/InstanceChannel.h"
#include "tests/support/TempFolder.h"

namespace qtserver::channel {
namespace {

using testing_support::TempFolder;

// A socket file at `path` whose program is gone: bound, never listened on,
// closed.
void LeaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// The next connection on `listener` within `ms`, or -1.
int AcceptWithin(const Listener& listener, int ms) {
  pollfd p{listener.fd, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return -1;
  return ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Plays the running program for one connection: reads the whole list, then
// answers with `answer` (nothing when `answer` is 0). Returns the list.
std::vector<std::string> Serve(const Listener& listener, char answer) {
  const int fd = AcceptWithin(listener, 5000);
  EXPECT_GE(fd, 0) << "the start did not connect";
  if (fd < 0) return {};
  EXPECT_TRUE(PeerIsOwnUser(fd));
  Reader reader;
  char chunk[4096];
  while (reader.state() == Reader::State::kMore) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    reader.Feed(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(reader.state(), Reader::State::kDone);
  if (answer != 0) {
    EXPECT_EQ(::write(fd, &answer, 1), 1);
  }
  ::close(fd);
  return reader.TakeFiles();
}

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
  const std::string big(70000, 'x');  // more than one read
  const Case cases[] = {
      {"no files (bring the window to the front)", {}},
      {"one file", {"/home/u/song.mid"}},
      {"Shift-JIS bytes, spaces, several files",
       {"/home/u/\x83\x65\x83\x58\x83\x67.lzh", "/home/u/with space.mid", "/x"}},
      {"a long path", {"/" + big}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Listener listener = Listen(folder / "orvella-1.socket");
    ASSERT_GE(listener.fd, 0) << std::strerror(errno);
    auto result = StartHandOver(listener.path, c.files);
    EXPECT_EQ(Serve(listener, kTaken), c.files);
    EXPECT_EQ(result.get(), HandOverResult::kTaken);
    Close(listener);
  }
}

TEST(InstanceChannel, ReaderTakesBytesInAnyPieces) {
  const std::string message = Encode({"/a", "", "/b\xe6\xac\xa1"});
  Reader bytewise;
  for (std::size_t i = 0; i + 1 < message.size(); ++i) {
    ASSERT_EQ(bytewise.Feed(&message[i], 1), Reader::State::kMore) << "at byte " << i;
  }
  EXPECT_EQ(bytewise.Feed(&message.back(), 1), Reader::State::kDone);
  // Bytes after the list belong to no list.
  EXPECT_EQ(bytewise.Feed("/c\0", 3), Reader::State::kDone);
  EXPECT_EQ(bytewise.TakeFiles(), (std::vector<std::string>{"/a", "/b\xe6\xac\xa1"}));

  // A length over the limit ends the read at the header, before any body.
  const std::uint32_t over = kMaxMessage + 1;
  const char header[4] = {static_cast<char>(over >> 24), static_cast<char>(over >> 16),
                          static_cast<char>(over >> 8), static_cast<char>(over)};
  Reader tooLarge;
  EXPECT_EQ(tooLarge.Feed(header, 4), Reader::State::kTooLarge);
}

TEST(InstanceChannel, FailuresAreNotReportedAsTaken) {
  TempFolder folder;
  const std::string path = folder / "orvella-1.socket";
  EXPECT_EQ(HandOver(path, {"/a"}, 1000), HandOverResult::kNotListening) << "no socket at all";
  LeaveStaleSocket(path);
  EXPECT_EQ(HandOver(path, {"/a"}, 1000), HandOverResult::kNotListening) << "a stale socket";

  Listener listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  {
    SCOPED_TRACE("the program reads the list and ends the connection without answering");
    auto result = StartHandOver(path, {"/a"});
    EXPECT_EQ(Serve(listener, 0), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(result.get(), HandOverResult::kNoAnswer);
  }
  {
    SCOPED_TRACE("the program answers something else");
    auto result = StartHandOver(path, {"/a"});
    Serve(listener, 2);
    EXPECT_EQ(result.get(), HandOverResult::kNoAnswer);
  }
  {
    SCOPED_TRACE("the program takes the connection but never answers");
    auto result = StartHandOver(path, {"/a"}, 300);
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
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto result = StartHandOver(path, {"/a"});
  EXPECT_EQ(Serve(listener, kTaken), (std::vector<std::string>{"/a"}));
  EXPECT_EQ(result.get(), HandOverResult::kTaken);

  // A later program's socket in the place is not removed by this one's end.
  Listener later = Listen(path);
  ASSERT_GE(later.fd, 0) << std::strerror(errno);
  Close(listener);
  EXPECT_TRUE(folder.Exists("orvella-1.socket"));
  Close(later);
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
  EXPECT_EQ(AcceptWithin(decoy, 0), -1) << "the start connected through the link";

  Listener listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the link is still there";
  EXPECT_TRUE(folder.Exists("elsewhere/decoy.socket"));
  Close(listener);
  Close(decoy);

  // A link to a file: the file stays as it was.
  const std::string file = folder.File("elsewhere/notes.txt", "keep");
  folder.Link("orvella-1.socket", file);
  listener = Listen(path);
  ASSERT_GE(listener.fd, 0) << std::strerror(errno);
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 4);
  Close(listener);
}

TEST(InstanceChannel, AnythingElseAtTheSocketsPlaceIsLeftAlone) {
  TempFolder folder;
  folder.File("orvella-1.socket", "keep");
  errno = 0;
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
  EXPECT_EQ(HandOver(listener.path, {"/a"}, 1000), HandOverResult::kNotListening);
  EXPECT_EQ(AcceptWithin(listener, 0), -1);
  Close(listener);
}

}  // namespace
}  // namespace qtserver::channel
