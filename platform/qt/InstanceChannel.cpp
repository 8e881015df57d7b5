/*
 * Hands a list of file paths from one process to another over a Unix domain socket. Listen and
 * Close bracket the listening side, and Listener remembers which socket file is its own between
 * the two. Encode and Reader are the two ends of one message format, and HandOver runs the
 * starting side from the checks on the path to the one answer byte. The sockets are non-blocking,
 * so HandOver does its waiting in WaitFor, against a deadline.
 */
#include "platform/qt/InstanceChannel.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace qtserver::channel {

namespace {

// The path must fit with its ending zero byte: where sun_path has 108 bytes, 107 is the longest. A
// zero byte inside would cut the name short and address another file. Each refusal sets
// ENAMETOOLONG, for an empty path too.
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

// Monotonic, so that setting the system clock neither stretches nor cuts short a deadline.
long long NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, long long deadlineMs) {
  for (;;) {
    // Worked out anew each round, so an interrupted poll goes on with the time left instead of
    // starting over. A poll that times out comes round once more and ends here.
    const long long left = deadlineMs - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    // An error or a hang-up also counts as ready; the send or recv that follows reports it.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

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
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return listener;
  // bind makes a new file and fails on anything that appeared there since.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // Kept across close, which may set errno itself; the caller reads the reason from it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return listener;
  }
  listener.fd = fd;
  listener.path = path;
  // Identifies the file just bound, so that Close can tell it from a later one at the same path.
  listener.device = st.st_dev;
  listener.inode = st.st_ino;
  return listener;
}

// A socket that another program has since bound at the path differs in device or inode and is left
// in place. The reset at the end makes a second call do nothing.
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

// Asks the kernel for the peer's credentials, so nothing the peer sends matters. A failed query
// counts as another user.
bool PeerIsOwnUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
         peer.uid == ::geteuid();
}

// For "/a" and "/bc" the body is 3 + 4 = 7 bytes, so the header is 0, 0, 0, 7. An empty list is a
// header of zeros alone.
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

// The header may itself arrive in pieces, so it is gathered in header_ before size_ is worked out;
// the rest of the same piece then goes on as body.
Reader::State Reader::Feed(const char* data, std::size_t size) {
  std::size_t i = 0;
  if (state_ != State::kMore) return state_;
  if (header_.size() < 4) {
    while (header_.size() < 4 && i < size) header_ += data[i++];
    if (header_.size() < 4) return state_;
    // Big-endian: the bytes 0, 0, 1, 2 give 258. The cast keeps bytes from 0x80 up from being
    // sign-extended.
    for (char c : header_) size_ = (size_ << 8) | static_cast<unsigned char>(c);
    if (size_ > kMaxMessage) return state_ = State::kTooLarge;
  }
  for (; i < size && read_ < size_; ++i, ++read_) {
    if (data[i] == '\0') {
      if (!current_.empty()) files_.push_back(std::move(current_));
      // A moved-from string has no certain content, so it is emptied before the next path.
      current_.clear();
    } else {
      current_ += data[i];
    }
  }
  // Also reached right after a header of length 0, which makes an empty list complete without any
  // body.
  if (read_ == size_) state_ = State::kDone;
  return state_;
}

// Moves the list out, so it can be taken only once.
std::vector<std::string> Reader::TakeFiles() { return std::move(files_); }

// Failures up to and including the check of the peer give kNotListening; after that the listener
// may have seen part of the list, so they give kNoAnswer.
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
  const std::string message = Encode(files);
  const long long sendBy = NowMs() + answerMs;
  for (std::size_t sent = 0; sent < message.size();) {
    // MSG_NOSIGNAL turns a listener that has gone away into an error here instead of a SIGPIPE
    // that would end the process. A send may take only part of the message; the loop continues
    // from there.
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, sendBy)) return HandOverResult::kNoAnswer;
    } else {
      return HandOverResult::kNoAnswer;
    }
  }
  // A second deadline: with answerMs at 500, sending and the answer may together take about a
  // second.
  const long long answerBy = NowMs() + answerMs;
  for (;;) {
    char answer = 0;
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n == 1) return answer == kTaken ? HandOverResult::kTaken : HandOverResult::kNoAnswer;
    // The other side closed the connection without answering.
    if (n == 0) return HandOverResult::kNoAnswer;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return HandOverResult::kNoAnswer;
    if (!WaitFor(fd, POLLIN, answerBy)) return HandOverResult::kNoAnswer;
  }
}

}  // namespace qtserver::channel
