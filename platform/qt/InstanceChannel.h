// The local socket through which a later start hands its files to the
// running program: a stream socket of the Unix domain in the user's private
// runtime folder.
//
// A hand-over is a 4-byte big-endian length, then the paths, each ended by a
// zero byte; the answer is one byte, kTaken, once the whole list is read.
//
// Only the user's own processes take part: the listening socket has mode
// 0600, a start connects only to a socket (not a symbolic link, nor anything
// else) that belongs to its user and whose listener runs as that user, and
// the listener drops connections of other users. Plain POSIX, no Qt, so that
// the tests drive both ends directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qtserver::channel {

constexpr char kTaken = 1;
// The longest list a running program reads; a longer one ends the connection.
constexpr std::uint32_t kMaxMessage = 16u << 20;

// A listening socket and the file it is bound to.
struct Listener {
  int fd = -1;  // non-blocking, closed on exec; -1: not listening
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// Listens at `path`. What lies there already (a socket left by a program
// that ended without removing it, or a symbolic link) is removed, never
// followed; anything else there is left alone and listening fails. Call only
// while holding the instance lock, so that no running program's socket is
// removed. On failure the listener's fd is -1 and errno tells why.
Listener Listen(const std::string& path);

// Stops listening: removes the socket file if it is still the one the
// listener was bound to, and closes the socket.
void Close(Listener& listener);

// Whether the process at the other end of the connected socket `fd` runs as
// this process's user.
bool PeerIsOwnUser(int fd);

// One hand-over's bytes.
std::string Encode(const std::vector<std::string>& files);

// Reads one hand-over as its bytes arrive, in any pieces.
class Reader {
 public:
  enum class State { kMore, kDone, kTooLarge };
  // Takes the next bytes; after kDone or kTooLarge further bytes are ignored.
  State Feed(const char* data, std::size_t size);
  State state() const { return state_; }
  // The list once kDone: the non-empty paths in their order.
  std::vector<std::string> TakeFiles();

 private:
  State state_ = State::kMore;
  std::string header_;
  std::uint32_t size_ = 0;
  std::uint32_t read_ = 0;
  std::string current_;
  std::vector<std::string> files_;
};

enum class HandOverResult {
  kTaken,         // the running program answered that it has the files
  kNotListening,  // no socket of this user, or nobody listens on it (yet)
  kNoAnswer,      // connected, but the list was not taken within the time
};

// The starting side: connects to `path`, sends `files` and waits up to
// `answerMs` for each step (sending, the answer).
HandOverResult HandOver(const std::string& path, const std::vector<std::string>& files, int answerMs);

}  // namespace qtserver::channel
