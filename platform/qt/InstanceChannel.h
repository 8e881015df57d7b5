// The local socket through which a later start hands its files to the
// running program: a stream socket of the Unix domain in the user's private
// runtime folder, and the lock file beside it that tells which program runs
// and where it listens.
//
// A hand-over is a 4-byte big-endian length, then the paths, each ended by a
// zero byte. The program answers one byte once the whole list is read:
// kTaken (it will take the list), kEnding (it is ending and takes nothing:
// start again, and become the program once it has gone) or kRefused (the
// list breaks a bound: a path longer than PATH_MAX, a name longer than
// NAME_MAX, no room). After kTaken the start confirms with kTaken, and only
// then does the program take the list: a start that gave up waiting never
// has its files played, so its answer and its exit status agree.
//
// Only the user's own processes take part: the listening socket has mode
// 0600, a start connects only to a socket (not a symbolic link, nor anything
// else) that belongs to its user and whose listener runs as that user, and
// the listener drops connections of other users. The listener bounds what
// others can make it hold: a few connections at once (the rest wait in the
// socket's queue, and one that has sent nothing gives way to a newer one),
// each ended when idle for a few seconds or not whole within a few more, and the bytes of all of them
// together. Plain POSIX, no Qt, so that the tests drive both ends directly.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qtserver::channel {

constexpr char kTaken = 1;
constexpr char kEnding = 2;
constexpr char kRefused = 3;
// The longest list a running program reads; a longer one is refused.
constexpr std::uint32_t kMaxMessage = 16u << 20;
// The longest path (without its zero byte) and the longest name in it.
constexpr std::size_t kMaxPath = PATH_MAX - 1;
constexpr std::size_t kMaxName = NAME_MAX;

// Where the socket and the lock go: $XDG_RUNTIME_DIR when it is a folder of
// the user's own that nobody else may enter; else `tmp`/orvella-<uid>, made
// so; else (that name taken by another user, say) `cache`/run below the
// user's cache folder, its missing parents made with mode 0700. Empty when
// none of them will do.
std::string InstanceFolder(const char* runtime, const std::string& tmp, const std::string& cache);

// The socket's path in `folder` for the display key `key`: the key in the
// name while the path fits a socket address (107 bytes), else a short digest
// of it; empty when even that does not fit.
std::string SocketPathFor(const std::string& folder, const std::string& key);

// Opens (making it) the lock file at `path` without following a link, and
// only when it is a regular file of the user's own; -1 with errno otherwise
// (ELOOP: a link, EISDIR: a folder, EPERM: another user's).
int OpenLock(const std::string& path);
// The record of the program holding the lock: the socket it listens on, or
// that it listens nowhere (and why).
struct Record {
  enum class Kind { kNone, kListening, kAlone } kind = Kind::kNone;  // kNone: not written yet
  std::string text;                                                  // the socket's path, or the reason
};
void WriteRecord(int lockFd, const Record& record);
Record ReadRecord(int lockFd);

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

// Whether `path` could name a file: at most kMaxPath bytes, each name in it
// at most kMaxName.
bool PathWithinBounds(const std::string& path);

// Reads one hand-over as its bytes arrive, in any pieces.
class Reader {
 public:
  enum class State { kMore, kDone, kTooLarge };
  // Takes the next bytes; after kDone or kTooLarge further bytes are ignored.
  // A list over kMaxMessage, or holding a path out of bounds, is kTooLarge.
  State Feed(const char* data, std::size_t size);
  State state() const { return state_; }
  // The length the list announced (0 until its header is read).
  std::uint32_t Announced() const { return size_; }
  // The list once kDone: the non-empty paths in their order.
  std::vector<std::string> TakeFiles();

 private:
  State state_ = State::kMore;
  std::string header_;
  std::uint32_t size_ = 0;
  std::string body_;
  std::size_t pathLength_ = 0;  // of the path being read
  std::size_t nameLength_ = 0;  // of its last name
};

// What the running program's side of the channel holds at most.
struct ServerLimits {
  std::size_t connections = 16;  // at once
  // With that many open, a new one takes the place of the one that has
  // waited longest without a byte (a start sends its list at once), once it
  // has waited this long; the rest wait in the socket's queue.
  int evictIdleMs = 50;
  int idleMs = 3000;    // without a byte
  int wholeMs = 10000;  // for the whole list and the confirmation
  // Bytes held for all connections together.
  std::size_t buffered = 2 * std::size_t{kMaxMessage};
  // How long accepting pauses when the process has no descriptor left.
  int noDescriptorPauseMs = 200;
};

// The running program's side: takes connections on a listener, reads their
// lists and hands each whole list on. The caller watches the file
// descriptors it is told to (watch(fd, true)) and calls Ready when one can
// be read, and calls Expire now and then (every Tick milliseconds while
// Waiting()). Accepting resumes only in Expire once all the connections
// are taken, so the tick is as short as the wait before an idle one gives
// way: a flood of idle connections then drains 16 every 50 ms, and a start
// queued behind a thousand of them is through in seconds.
class Server {
 public:
  static constexpr int kTick = 50;

  using Watch = std::function<void(int fd, bool on)>;
  // Whether a list of that many bytes and paths can be taken now.
  using Room = std::function<bool(std::size_t bytes, std::size_t paths)>;
  using Take = std::function<void(std::vector<std::string> files)>;

  Server(Listener listener, Watch watch, Room room, Take take, ServerLimits limits = ServerLimits());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // `fd` (the listener or a connection) can be read.
  void Ready(int fd, long long nowMs);
  // Ends the connections idle or slow by `nowMs`, and accepts again after a
  // pause.
  void Expire(long long nowMs);
  // The program is ending: stops listening (the socket goes) and answers
  // kEnding to every connection that has sent its list, or does so later.
  void Ending();

  int ListenFd() const { return listener_.fd; }
  std::size_t Connections() const { return connections_.size(); }
  std::size_t Buffered() const { return buffered_; }
  // Whether Expire has work to do: connections open, or accepting paused.
  bool Waiting() const;

 private:
  struct Connection {
    Reader reader;
    long long started = 0;
    long long lastByte = 0;
    bool confirming = false;         // answered kTaken, waiting for the confirmation
    std::vector<std::string> files;  // the list, while confirming
    std::size_t reserved = 0;
  };

  void Accept(long long nowMs);
  // Ends the connection idle longest, when one has been idle evictIdleMs
  // with nothing waiting to be read; false when none has.
  bool Evict(long long nowMs);
  void Read(int fd, long long nowMs);
  void Answer(int fd, Connection& connection);
  void End(int fd);
  void WatchListener(bool on);

  Listener listener_;
  ServerLimits limits_;
  Watch watch_;
  Room room_;
  Take take_;
  std::map<int, Connection> connections_;
  std::size_t buffered_ = 0;
  bool listening_ = false;     // the listener is watched
  long long pausedUntil_ = 0;  // accepting paused (no descriptor left)
  bool ending_ = false;
};

enum class HandOverResult {
  kTaken,         // the running program answered that it has the files
  kNotListening,  // no socket of this user, or nobody listens on it (yet)
  kNoAnswer,      // connected, but the list was not taken within the time
  kEnding,        // the program is ending (or ended without answering)
  kRefused,       // the program refused the list (a bound)
};

// The starting side: connects to `path`, sends `files` and waits up to
// `answerMs` for each step (sending, the answer).
HandOverResult HandOver(const std::string& path, const std::vector<std::string>& files, int answerMs);

// The monotonic clock in milliseconds, as Ready and Expire take it.
long long NowMs();

}  // namespace qtserver::channel
