// Members decoded ahead on worker threads while the extraction core writes
// the ones before them. The core still takes every member in order on its
// own thread, with the same checks and lines; only the decoding of members
// worth a hand-over (a song's size: big enough to outweigh the waking of a
// thread, small enough to be held in memory whole) moves to the workers.
// A member that is dropped (left out, refused, kept) is decoded for nothing:
// at most a few members ahead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/archivers/unlha32/LzhArchive.h"

namespace lzh {

class DecodeAhead {
 public:
  // `workers` threads decoding members of `archive` (open for as long as
  // this lives).
  DecodeAhead(const LzhArchive& archive, unsigned workers);
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  // Waits for the members being decoded; the others are dropped.
  ~DecodeAhead();

  // The workers worth starting on this machine (0: decode in turn).
  static unsigned WorkersForThisMachine();
  // Whether a member whose data lies at `place` is worth decoding ahead.
  static bool Worth(const DataPlace& place);

  // Queues a member; members are taken or dropped in the order added.
  void Add(const DataPlace& place);
  // How many members are queued.
  std::size_t Queued() const;
  // Waits for the first member queued and hands its bytes to `sink` in
  // pieces (its result as a decode in turn would give it), then forgets it.
  DataResult Take(const DataSink& sink);
  // Forgets the first member queued, decoded or not.
  void Drop();

 private:
  struct Job {
    DataPlace place;
    bool started = false;
    bool done = false;
    bool outOfMemory = false;  // the decode ran out of memory
    DataResult result = DataResult::kDamaged;
    std::vector<uint8_t> bytes;
  };
  void Work();

  const LzhArchive& archive_;
  mutable std::mutex mutex_;
  std::condition_variable work_;      // a job was queued, or stop_
  std::condition_variable finished_;  // a job is done
  std::deque<std::shared_ptr<Job>> jobs_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lzh
