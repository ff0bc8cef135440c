#include "platform/base/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tqv::base {
namespace {

thread_local bool t_inBody = false;

// One ParallelFor call: its pieces are taken by index.
struct Batch {
  const std::function<void(size_t)>* body = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;

  // Takes pieces until none are left.
  void Work() {
    t_inBody = true;
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= count) break;
      try {
        (*body)(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
      }
      if (done.fetch_add(1) + 1 == count) {
        std::lock_guard lock(mutex);
        finished.notify_all();
      }
    }
    t_inBody = false;
  }
};

class Pool {
 public:
  // Threads are made as calls can use them, up to `threads`: a call of n
  // pieces uses n - 1 besides its caller. Each start costs its caller (or
  // the thread making the others) a stack and a thread, so a call with few
  // pieces on a machine of many cores makes few.
  explicit Pool(int threads) : size_(threads > 0 ? static_cast<size_t>(threads) : 0) {}
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // A thread that makes others has added them before it ends, so the
    // list is complete once its threads up to the last one have ended.
    for (size_t i = 0;; ++i) {
      std::thread t;
      {
        std::lock_guard lock(mutex_);
        if (i >= threads_.size()) break;
        t = std::move(threads_[i]);
      }
      t.join();
    }
  }
  size_t size() const { return size_; }

  void Run(const std::shared_ptr<Batch>& batch) {
    {
      std::lock_guard lock(mutex_);
      batches_.push_back(batch);
      Grow(batch->count - 1);
    }
    wake_.notify_all();
    batch->Work();
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done.load() == batch->count; });
    {
      std::lock_guard poolLock(mutex_);
      std::erase(batches_, batch);
    }
  }

 private:
  // Asks for `want` threads (the caller holds mutex_). The caller makes one
  // thread at most; that one makes the rest and then works like the others,
  // so the first caller waits for one thread to be made, not for all, and
  // works beside those already there.
  void Grow(size_t want) {
    wanted_ = std::max(wanted_, std::min(want, size_));
    if (making_ || threads_.size() >= wanted_) return;
    making_ = true;
    threads_.emplace_back([this] {
      MakeWanted();
      Loop();
    });
  }

  void MakeWanted() {
    std::unique_lock lock(mutex_);
    while (!stop_ && threads_.size() < wanted_) {
      lock.unlock();
      std::thread t([this] { Loop(); });
      lock.lock();
      threads_.push_back(std::move(t));
    }
    making_ = false;
  }

  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || HasWork(); });
      if (stop_) return;
      std::shared_ptr<Batch> batch;
      for (auto& b : batches_)
        if (b->next.load() < b->count) batch = b;
      lock.unlock();
      if (batch) batch->Work();
      lock.lock();
    }
  }
  bool HasWork() const {
    for (auto& b : batches_)
      if (b->next.load() < b->count) return true;
    return false;
  }

  const size_t size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  size_t wanted_ = 0;     // threads asked for so far
  bool making_ = false;   // a thread makes the ones still wanted
  std::vector<std::shared_ptr<Batch>> batches_;
  std::vector<std::thread> threads_;
};

Pool& ThePool() {
  // Made on first use and never destroyed: its threads may still be
  // parked when the process ends.
  static Pool* pool = new Pool(UsableCores() - 1);
  return *pool;
}

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

void ParallelFor(size_t count, const std::function<void(size_t)>& body) {
  if (count == 0) return;
  if (count == 1 || t_inBody || UsableCores() <= 1 || ThePool().size() == 0) {
    std::exception_ptr error;
    for (size_t i = 0; i < count; ++i) {
      try {
        body(i);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    return;
  }
  Pool& pool = ThePool();
  auto batch = std::make_shared<Batch>();
  batch->body = &body;
  batch->count = count;
  pool.Run(batch);
  if (batch->error) std::rethrow_exception(batch->error);
}

}  // namespace tqv::base
