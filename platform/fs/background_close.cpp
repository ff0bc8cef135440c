#include "platform/fs/background_close.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tqv::fs {
namespace {

// The closes handed over and the thread that does them: one thread at a
// time, which ends once nothing is left to close (a program that closes
// nothing large has no such thread).
class Closer {
 public:
  Closer() { ::pthread_atfork(&Closer::Prepare, &Closer::Parent, &Closer::Child); }
  ~Closer() { Finish(); }

  bool Hand(int fd) {
    std::unique_lock lock(mutex_);
    if (!running_) {
      // A thread that ended is joined before the next one starts.
      Join(std::exchange(thread_, nullptr));
      if (!Start()) return false;
    }
    waiting_.push_back(fd);
    ++started_;
    return true;
  }

  int Pending() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size()) + closing_;
  }

  int Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  void Finish() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !running_; });
    // Taken out under the lock: a close handed over meanwhile starts a
    // thread of its own.
    std::thread* ended = std::exchange(thread_, nullptr);
    lock.unlock();
    Join(ended);
  }

 private:
  static void Join(std::thread* thread) {
    if (thread && thread->joinable()) thread->join();
    delete thread;
  }

  // Starts the thread (the caller holds the mutex), with every signal
  // blocked in it: the program's handlers run on its own threads.
  bool Start() {
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread_ = new std::thread([this] { Run(); });
      running_ = true;
    } catch (const std::system_error&) {
      running_ = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return running_;
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (waiting_.empty()) {
        // Nothing left: the thread ends (a later close starts another).
        running_ = false;
        done_.notify_all();
        return;
      }
      const int fd = waiting_.front();
      waiting_.pop_front();
      ++closing_;
      lock.unlock();
      ::close(fd);
      lock.lock();
      --closing_;
    }
  }

  // A process forked off has no closing thread of its own: what its parent
  // had handed over is its parent's (the child's copies of those
  // descriptors go with the child), and a child that ends by exit() must
  // not wait for a thread it never had.
  static void Prepare();
  static void Parent();
  static void Child();

  std::mutex mutex_;
  std::condition_variable done_;  // the thread has nothing left
  std::deque<int> waiting_;
  int closing_ = 0;
  int started_ = 0;
  bool running_ = false;
  std::thread* thread_ = nullptr;  // owned; in a forked child, its parent's (never joined)
};

// Made at the first large close; destroyed, and so finished, when the
// program ends.
Closer& TheCloser() {
  static Closer closer;
  return closer;
}

void Closer::Prepare() { TheCloser().mutex_.lock(); }
void Closer::Parent() { TheCloser().mutex_.unlock(); }
void Closer::Child() {
  Closer& c = TheCloser();
  c.thread_ = nullptr;
  c.waiting_.clear();
  c.closing_ = 0;
  c.running_ = false;
  c.mutex_.unlock();
}

bool WorthHanding(int fd, std::uint64_t from) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_nlink == 0 && static_cast<std::uint64_t>(st.st_size) >= from;
}

}  // namespace

bool CloseInBackground(int fd, std::uint64_t from) {
  if (fd < 0) return false;
  if (WorthHanding(fd, from) && TheCloser().Hand(fd)) return true;
  ::close(fd);
  return false;
}

int BackgroundClosesStarted() { return TheCloser().Started(); }

int BackgroundClosesRunning() { return TheCloser().Pending(); }

void FinishBackgroundCloses() { TheCloser().Finish(); }

}  // namespace tqv::fs
