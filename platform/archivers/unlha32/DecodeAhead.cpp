#include "platform/archivers/unlha32/DecodeAhead.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/archivers/common/SafePath.h"

namespace lzh {

namespace {

// Below this a member decodes in less time than a hand-over to a worker
// and back costs.
constexpr uint64_t kWorthFrom = 32u << 10;

}  // namespace

DecodeAhead::DecodeAhead(const LzhArchive& archive, unsigned workers) : archive_(archive) {
  // Fewer workers when the system gives fewer threads: with none, every
  // member is decoded in Take.
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned DecodeAhead::WorkersForThisMachine() {
  // The processors this process may run on (taskset, a container), not all
  // the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  const unsigned processors = sched_getaffinity(0, sizeof set, &set) == 0
                                  ? static_cast<unsigned>(CPU_COUNT(&set))
                                  : std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min(processors - 1, 3u);
}

bool DecodeAhead::Worth(const DataPlace& place) {
  return place.header && !place.own && place.length >= kWorthFrom &&
         place.length <= static_cast<uint64_t>(archiver::kMemberInMemory);
}

void DecodeAhead::Add(const DataPlace& place) {
  auto job = std::make_shared<Job>();
  job->place = place;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  work_.notify_one();
}

std::size_t DecodeAhead::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size();
}

DataResult DecodeAhead::Take(const DataSink& sink) {
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (jobs_.empty()) return DataResult::kDamaged;
    job = jobs_.front();
    jobs_.pop_front();
    // Not started yet: decoded here rather than waited for.
    if (!job->started) {
      job->started = true;
      lock.unlock();
      return archive_.ReadDataAlone(job->place, sink);
    }
    finished_.wait(lock, [&] { return job->done; });
  }
  // Told on this thread, where the command's end reports it.
  if (job->outOfMemory) throw std::bad_alloc();
  // The bytes in the pieces a decode in turn gives them.
  constexpr std::size_t kPiece = 1u << 16;
  for (std::size_t at = 0; at < job->bytes.size(); at += kPiece) {
    if (!sink(job->bytes.data() + at, std::min(kPiece, job->bytes.size() - at))) return DataResult::kStopped;
  }
  return job->result;
}

void DecodeAhead::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!jobs_.empty()) jobs_.pop_front();
}

void DecodeAhead::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] {
        return stop_ || std::any_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return !j->started; });
      });
      if (stop_) return;
      job = *std::find_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return !j->started; });
      job->started = true;
    }
    DataResult result = DataResult::kDamaged;
    bool outOfMemory = false;
    try {
      job->bytes.reserve(static_cast<std::size_t>(job->place.length));
      result = archive_.ReadDataAlone(job->place, [&](const uint8_t* data, std::size_t size) {
        // Never more than the header says (and Worth() bounded that).
        if (size > job->place.length - job->bytes.size()) return false;
        job->bytes.insert(job->bytes.end(), data, data + size);
        return true;
      });
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    if (result == DataResult::kStopped) result = DataResult::kDamaged;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->result = result;
      job->outOfMemory = outOfMemory;
      job->done = true;
    }
    finished_.notify_all();
  }
}

}  // namespace lzh
