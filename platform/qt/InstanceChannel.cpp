/*
 * Passes a list of file paths from one process to another of the same user over a Unix stream
 * socket, and keeps a small record in a lock file. The receiving side turns a path from
 * SocketPathFor into a socket with Listen and gives it to a Server, whose owner calls Ready when a
 * watched descriptor has something to read and Expire as time passes. The sending side calls
 * HandOver, which writes the message built by Encode; Reader takes it apart again. A list changes
 * hands in three steps: the message, a one-byte answer, and the sender's one-byte confirmation,
 * without which the Server drops the list.
 */
#include "platform/qt/InstanceChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qtserver::channel {

namespace {

// The size must leave room for the closing zero: with Linux's 108 bytes, 107 is the longest path.
// An empty path or one with a zero byte inside would name another address than the caller meant,
// so both fail too, with the same errno.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, long long deadlineMs) {
  for (;;) {
    // Worked out anew each round, so that a signal (EINTR) does not lengthen the wait. An error or
    // hang-up on the descriptor also counts as ready: the caller's next send or recv reports it.
    const long long left = deadlineMs - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// lstat, so that a link to a folder does not pass for one. Any right for group or others fails the
// test: 0700 passes, 0750 does not.
bool IsOwnPrivateFolder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// Makes `folder` and its missing parents with mode 0700; the ones there are
// left as they are.
void MakeFolders(const std::string& folder) {
  // For "/a/b/c" this makes "/a", "/a/b" and "/a/b/c": the search starts at 1 to pass over the
  // root's slash, and the last round, with no slash left, takes the whole text. Failures are not
  // reported, so the caller has to check the folder it gets.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    ::mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) return;
  }
}

std::string Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// One byte less than the field, for the closing zero: the same limit as FillAddress keeps.
constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un{}.sun_path) - 1;

}  // namespace

// The monotonic clock, so that setting the system's time does not move a deadline. 2 s and
// 345678901 ns give 2345.
long long NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The first folder that is the user's own and closed to others wins: the runtime folder, then one
// under `tmp` named by the user id, then one under `cache`. An empty string means that none will
// do.
std::string InstanceFolder(const char* runtime, const std::string& tmp, const std::string& cache) {
  if (runtime != nullptr && runtime[0] == '/' && IsOwnPrivateFolder(runtime)) return runtime;
  // mkdir's result does not matter here: the folder may be there from an earlier run. The check
  // after it decides, and turns down a folder that belongs to somebody else.
  std::string own = tmp + "/orvella-" + std::to_string(::geteuid());
  ::mkdir(own.c_str(), 0700);
  if (IsOwnPrivateFolder(own)) return own;
  if (cache.empty() || cache[0] != '/') return {};
  const std::string run = cache + "/orvella/run";
  MakeFolders(run);
  return IsOwnPrivateFolder(run) ? run : std::string();
}

// Depends on nothing but its arguments, so two processes with the same folder and key arrive at
// the same socket. A key that makes the path too long is replaced by its 16-digit digest; the name
// then takes 32 bytes with its slash, which leaves 75 for the folder on Linux. Empty when even
// that is too long.
std::string SocketPathFor(const std::string& folder, const std::string& key) {
  std::string path = folder + "/orvella-" + key + ".socket";
  if (path.size() <= kSocketPathMax) return path;
  path = folder + "/orvella-" + Digest(key) + ".socket";
  return path.size() <= kSocketPathMax ? path : std::string();
}

// The caller owns the descriptor returned; -1 comes with errno set. Type and owner are checked on
// the open descriptor rather than on the path, so what is checked is the very file that was
// opened.
int OpenLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  else if (st.st_uid != ::geteuid())
    error = EPERM;
  if (error == 0) return fd;
  ::close(fd);
  // Set after close, which may change errno itself.
  errno = error;
  return -1;
}

// The file is emptied first, so the rest of a longer old line cannot stay behind the new one. A
// reader that comes between the two steps finds no newline and gets an empty record. The text must
// hold no newline itself, since ReadRecord stops at the first.
void WriteRecord(int lockFd, const Record& record) {
  std::string line;
  switch (record.kind) {
    case Record::Kind::kNone: break;
    case Record::Kind::kListening: line = "listening " + record.text + "\n"; break;
    case Record::Kind::kAlone: line = "alone " + record.text + "\n"; break;
  }
  if (::ftruncate(lockFd, 0) != 0) return;
  if (!line.empty()) [[maybe_unused]]
    ssize_t n = ::pwrite(lockFd, line.data(), line.size(), 0);
}

// "alone abc\n" gives kAlone with the text "abc". An empty file, an unknown word or a line with no
// newline within the first 8192 bytes gives a default Record.
Record ReadRecord(int lockFd) {
  char bytes[8192];
  const ssize_t n = ::pread(lockFd, bytes, sizeof bytes, 0);
  Record record;
  if (n <= 0) return record;
  const std::string text(bytes, static_cast<std::size_t>(n));
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return record;  // still being written
  for (auto [kind, word] :
       {std::pair{Record::Kind::kListening, "listening "}, {Record::Kind::kAlone, "alone "}}) {
    const std::size_t size = std::strlen(word);
    if (text.compare(0, size, word) == 0) {
      record.kind = kind;
      record.text = text.substr(size, end - size);
    }
  }
  return record;
}

// Removes a socket already at `path` without asking whether anybody still listens on it, so the
// caller must know beforehand that no running instance does. Any other kind of file there, except
// a link, is left alone and makes the call fail.
Listener Listen(const std::string& path) {
  Listener listener;
  sockaddr_un address;
  if (!FillAddress(path, address)) return listener;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) && !S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      return listener;
    }
    // unlink removes the link itself, never what it points at.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return listener;
  }
  // Non-blocking, because Server::Accept takes connections until accept4 has none left. The file's
  // mode is narrowed before listen, and until listen a connect is refused, so nobody gets in under
  // the wider mode.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return listener;
  // bind makes a new file and fails on anything that appeared there since.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return listener;
  }
  listener.fd = fd;
  listener.path = path;
  // Device and inode identify the file made here, so that Close can tell it from a later one of
  // the same name.
  listener.device = st.st_dev;
  listener.inode = st.st_ino;
  return listener;
}

// The path is removed only while it still names this listener's own socket: another instance may
// have put its own there meanwhile, and that one must stay reachable.
void Close(Listener& listener) {
  if (listener.fd < 0) return;
  struct stat st {};
  if (::lstat(listener.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == listener.device &&
      st.st_ino == listener.inode) {
    ::unlink(listener.path.c_str());
  }
  ::close(listener.fd);
  listener = Listener{};
}

// The kernel supplies the peer's user id, not the peer itself. Both sides ask: the Server of each
// connection it accepts, HandOver of the program it has reached.
bool PeerIsOwnUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
         peer.uid == ::geteuid();
}

// Four bytes of body length, highest first, then each path followed by a zero byte. {"/a", "/bc"}
// has a body of 3 + 4 = 7 bytes, so the message starts 00 00 00 07. An empty list is four zero
// bytes.
std::string Encode(const std::vector<std::string>& files) {
  std::string body;
  for (const std::string& file : files) {
    body += file;
    body += '\0';
  }
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string message(4, '\0');
  for (int i = 0; i < 4; ++i) message[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  return message + body;
}

// The same limits as Reader::Feed applies, counted in bytes, not characters. For "/ab/c" the
// name's length runs 0, 1, 2, 0, 1.
bool PathWithinBounds(const std::string& path) {
  if (path.size() > kMaxPath) return false;
  std::size_t name = 0;
  for (char c : path) {
    name = c == '/' ? 0 : name + 1;
    if (name > kMaxName) return false;
  }
  return true;
}

// Takes the message in pieces of any size, even with the header or a path split between two calls;
// the lengths counted so far are therefore members. Once the state is kDone or kTooLarge, further
// bytes are ignored.
Reader::State Reader::Feed(const char* data, std::size_t size) {
  std::size_t i = 0;
  if (state_ != State::kMore) return state_;
  if (header_.size() < 4) {
    while (header_.size() < 4 && i < size) header_ += data[i++];
    if (header_.size() < 4) return state_;
    // Highest byte first, as Encode writes it: 00 00 01 02 gives 258. Runs once, in the call that
    // completes the header.
    for (char c : header_) size_ = (size_ << 8) | static_cast<unsigned char>(c);
    if (size_ > kMaxMessage) return state_ = State::kTooLarge;
  }
  // Never more than the announced length, so bytes after the body are dropped. With a length of 0
  // nothing is taken and the state becomes kDone below.
  const std::size_t take = std::min<std::size_t>(size - i, size_ - body_.size());
  for (std::size_t k = i; k < i + take; ++k) {
    const char c = data[k];
    if (c == '\0') {
      pathLength_ = nameLength_ = 0;
      continue;
    }
    ++pathLength_;
    nameLength_ = c == '/' ? 0 : nameLength_ + 1;
    if (pathLength_ > kMaxPath || nameLength_ > kMaxName) {
      body_.clear();
      return state_ = State::kTooLarge;
    }
  }
  body_.append(data + i, take);
  if (body_.size() == size_) state_ = State::kDone;
  return state_;
}

// Gives the list once, and only after kDone. Empty paths are skipped, and a last path without its
// closing zero still counts.
std::vector<std::string> Reader::TakeFiles() {
  std::vector<std::string> files;
  if (state_ != State::kDone) return files;
  for (std::size_t start = 0; start < body_.size();) {
    std::size_t end = body_.find('\0', start);
    if (end == std::string::npos) end = body_.size();
    if (end > start) files.emplace_back(body_, start, end - start);
    start = end + 1;
  }
  // The swap gives the memory back; clear would keep it for as long as the connection lives.
  std::string().swap(body_);
  return files;
}

Server::Server(Listener listener, Watch watch, Room room, Take take, ServerLimits limits)
    : listener_(std::move(listener)),
      limits_(limits),
      watch_(std::move(watch)),
      room_(std::move(room)),
      take_(std::move(take)) {
  // Calls `watch_` from within the constructor, so the callback must be usable before the Server
  // is fully built.
  WatchListener(true);
}

Server::~Server() {
  Ending();
  while (!connections_.empty()) End(connections_.begin()->first);
}

void Server::WatchListener(bool on) {
  // The callback hears changes only, so callers can ask for the state they want without knowing
  // the present one.
  if (listener_.fd < 0 || on == listening_) return;
  listening_ = on;
  watch_(listener_.fd, on);
}

void Server::Ready(int fd, long long nowMs) {
  if (fd == listener_.fd && fd >= 0)
    Accept(nowMs);
  else
    Read(fd, nowMs);
}

// Ends the connection that has been silent longest, provided it has been so for evictIdleMs. With
// a limit of 1000 at time 5000, last bytes at 3000 and 2000 move `since` from 4000 to 3000 to
// 2000, and the second is ended.
bool Server::Evict(long long nowMs) {
  int oldest = -1;
  long long since = nowMs - limits_.evictIdleMs;
  for (const auto& [fd, c] : connections_) {
    if (c.lastByte > since) continue;
    char byte;
    if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != -1 || (errno != EAGAIN && errno != EWOULDBLOCK))
      continue;  // bytes (or the end) waiting: read at this turn
    oldest = fd;
    since = c.lastByte;
  }
  if (oldest < 0) return false;
  End(oldest);
  return true;
}

void Server::Accept(long long nowMs) {
  auto waiting = [this] {
    pollfd p{listener_.fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  };
  // When all places are in use, somebody must really be waiting before a connection is ended to
  // make room.
  while (connections_.size() < limits_.connections || (waiting() && Evict(nowMs))) {
    const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // A signal, or a client that left before its turn: the next one in the queue may still be
      // good.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // No descriptor left: the connection waits in the queue, and the
        // listener is not watched for a moment, so that its readiness does
        // not wake the loop again at once.
        pausedUntil_ = nowMs + limits_.noDescriptorPauseMs;
        WatchListener(false);
      }
      return;  // EAGAIN: all taken
    }
    if (!PeerIsOwnUser(fd)) {
      ::close(fd);
      continue;
    }
    Connection& connection = connections_[fd];
    // Two clocks for Expire: `lastByte` moves with the data, while `started` stays and bounds the
    // whole exchange, however steadily bytes trickle in.
    connection.started = connection.lastByte = nowMs;
    watch_(fd, true);
  }
  // The rest wait in the socket's queue until a connection ends.
  WatchListener(false);
}

void Server::Read(int fd, long long nowMs) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection& connection = it->second;
  char chunk[65536];
  // The list is complete and kTaken has been sent: the one byte that counts now is the sender's
  // confirmation. Anything else, the end of the stream included, drops the list.
  if (connection.confirming) {
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    const bool confirmed = n == 1 && byte == kTaken;
    // Moved out first, because End erases the connection. `take_` runs last, when the descriptor
    // is closed and its share of the buffer is free again.
    std::vector<std::string> files = std::move(connection.files);
    End(fd);
    if (confirmed) take_(std::move(files));
    return;
  }
  // At most a few reads a turn, so that one fast sender does not hold the
  // loop; the rest is read at the next.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      End(fd);  // ended (or failed) before the whole list came
      return;
    }
    connection.lastByte = nowMs;
    const Reader::State state = connection.reader.Feed(chunk, static_cast<std::size_t>(n));
    // The whole announced size is booked as soon as the header is in, not the bytes received, so
    // that several lists growing side by side cannot pass the limit together. With a limit of 10
    // and 6 booked, a list of 5 is refused. End takes the booking back.
    if (connection.reserved == 0 && connection.reader.Announced() > 0 && state != Reader::State::kTooLarge) {
      const std::size_t want = connection.reader.Announced();
      if (buffered_ + want > limits_.buffered) {
        (void)::send(fd, &kRefused, 1, MSG_NOSIGNAL);
        End(fd);
        return;
      }
      connection.reserved = want;
      buffered_ += want;
    }
    if (state == Reader::State::kTooLarge) {
      (void)::send(fd, &kRefused, 1, MSG_NOSIGNAL);
      End(fd);
      return;
    }
    if (state == Reader::State::kDone) {
      // Answer may end the connection, so `connection` must not be touched after it.
      Answer(fd, connection);
      return;
    }
  }
}

// The whole list has come: the answer, then (after kTaken) the wait for the
// confirmation.
void Server::Answer(int fd, Connection& connection) {
  // One byte into an empty socket buffer: it does not block.
  if (ending_) {
    (void)::send(fd, &kEnding, 1, MSG_NOSIGNAL);
    End(fd);
    return;
  }
  const std::uint32_t bytes = connection.reader.Announced();
  connection.files = connection.reader.TakeFiles();
  const std::size_t paths = connection.files.size();
  // Asked before kTaken goes out, since the sender relies on that answer. Without a `room_`
  // callback every list is accepted.
  if (room_ && !room_(bytes, paths)) {
    (void)::send(fd, &kRefused, 1, MSG_NOSIGNAL);
    End(fd);
    return;
  }
  if (::send(fd, &kTaken, 1, MSG_NOSIGNAL) != 1) {
    End(fd);
    return;
  }
  // From here on Read takes the next byte as the confirmation. The time limits of Expire still
  // hold, and the booked bytes stay booked until End.
  connection.confirming = true;
}

void Server::End(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  // Before close: once closed, the number may be given to a new descriptor, and the watch would
  // then hit that one.
  watch_(fd, false);
  buffered_ -= it->second.reserved;
  connections_.erase(it);
  ::close(fd);
  // A place is free, so the listener is watched again, unless a pause for lack of descriptors
  // still runs. That pause was set from a caller's `nowMs`, so callers must pass times from NowMs.
  if (!ending_ && connections_.size() < limits_.connections && NowMs() >= pausedUntil_) WatchListener(true);
}

void Server::Expire(long long nowMs) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    const int fd = it->first;
    const Connection& c = it->second;
    // Stepped on before End, which erases the current entry.
    ++it;
    if (nowMs - c.lastByte >= limits_.idleMs || nowMs - c.started >= limits_.wholeMs) End(fd);
  }
  if (ending_ || nowMs < pausedUntil_) return;
  // A full server also listens again once one connection has been idle long enough for Evict, as
  // Accept can then make room.
  bool room = connections_.size() < limits_.connections;
  for (auto it = connections_.begin(); !room && it != connections_.end(); ++it)
    room = nowMs - it->second.lastByte >= limits_.evictIdleMs;
  if (room) WatchListener(true);
}

// True while the passing of time alone may change something: a connection can expire, or an
// unwatched listener can be taken up again. Expire has to be called during that time.
bool Server::Waiting() const {
  return !connections_.empty() || (!ending_ && listener_.fd >= 0 && !listening_);
}

void Server::Ending() {
  if (ending_) return;
  // Set first, so that the calls of End below do not watch the listener again.
  ending_ = true;
  WatchListener(false);
  Close(listener_);
  // Whoever has sent a list hears it at once; whoever is still sending
  // finds the connection closed. Both start again.
  for (auto it = connections_.begin(); it != connections_.end();) {
    const int fd = it->first;
    const bool confirming = it->second.confirming;
    ++it;
    if (!confirming) (void)::send(fd, &kEnding, 1, MSG_NOSIGNAL);
    End(fd);
  }
}

// Blocks for up to `answerMs` while sending and as long again for the answer: with 2000, about
// four seconds at most. kNotListening means that nothing has been sent.
HandOverResult HandOver(const std::string& path, const std::vector<std::string>& files, int answerMs) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return HandOverResult::kNotListening;
  // Only a socket of this user's own, not a link to somewhere else.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
    return HandOverResult::kNotListening;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOverResult::kNotListening;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A local connect completes at once, or fails: nobody listens, or the
  // program's queue of connections is full for now.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      !PeerIsOwnUser(fd)) {
    return HandOverResult::kNotListening;
  }
  // The connection closed by the program before it answered: it has ended,
  // or is ending.
  auto closed = [](int error) { return error == EPIPE || error == ECONNRESET; };
  const std::string message = Encode(files);
  const long long sendBy = NowMs() + answerMs;
  for (std::size_t sent = 0; sent < message.size();) {
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, sendBy)) return HandOverResult::kNoAnswer;
    } else {
      // An answer may have come before the close (a refusal of the list).
      char answer = 0;
      if (::recv(fd, &answer, 1, MSG_DONTWAIT) == 1 && answer == kRefused) return HandOverResult::kRefused;
      return n < 0 && closed(errno) ? HandOverResult::kEnding : HandOverResult::kNoAnswer;
    }
  }
  // A new deadline, counted from the moment the whole list is out.
  const long long answerBy = NowMs() + answerMs;
  for (;;) {
    char answer = 0;
    // The socket does not block: with no answer there yet this fails with EAGAIN, and WaitFor
    // below does the waiting.
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n == 1) {
      switch (answer) {
        case kTaken:
          // The confirmation: only with it does the program take the list.
          return ::send(fd, &kTaken, 1, MSG_NOSIGNAL) == 1 ? HandOverResult::kTaken : HandOverResult::kEnding;
        case kEnding: return HandOverResult::kEnding;
        case kRefused: return HandOverResult::kRefused;
        default: return HandOverResult::kNoAnswer;
      }
    }
    if (n == 0) return HandOverResult::kEnding;
    if (errno == EINTR) continue;
    if (closed(errno)) return HandOverResult::kEnding;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return HandOverResult::kNoAnswer;
    if (!WaitFor(fd, POLLIN, answerBy)) return HandOverResult::kNoAnswer;
  }
}

}  // namespace qtserver::channel
