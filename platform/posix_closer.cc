#include "platform/posix_closer.h"

#include <time.h>
#include <unistd.h>

#include "platform/posix_threads.h"

namespace posix_platform {

namespace {

int64_t nowNanos() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

DeferredCloser::~DeferredCloser() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  workCv_.notify_all();
  for (pthread_t t : thread_) pthread_join(t, nullptr);
  // Without a worker nothing was left pending; with them, they closed all.
}

void DeferredCloser::closeTimed(int fd) {
  const int64_t began = nowNanos();
  close(fd);
  const int64_t took = nowNanos() - began;
  // A running mean over the last few closes: one slow close (the thread
  // was preempted) moves it a little, a file system that waits for the
  // device moves it soon.
  int64_t mean = meanNanos_.load(std::memory_order_relaxed);
  meanNanos_.store(mean + (took - mean) / 8, std::memory_order_relaxed);
}

void DeferredCloser::closeSoon(int fd) {
  if (fd < 0) return;
  // Where closing costs next to nothing (tmpfs, a disk without discard)
  // handing over costs more than closing: close here.
  if (meanNanos_.load(std::memory_order_relaxed) < slowNanos_) {
    closeTimed(fd);
    return;
  }
  std::unique_lock<std::mutex> lk(mu_);
  if (!tried_) {
    tried_ = true;
    lk.unlock();
    startQuietThreads(kWorkers, 64 * 1024, work, this, &thread_);
    lk.lock();
  }
  if (thread_.empty()) {
    lk.unlock();
    closeTimed(fd);
    return;
  }
  doneCv_.wait(lk, [this] { return count_ < kMaxPending; });
  pending_[(first_ + count_) % kMaxPending] = fd;
  ++count_;
  lk.unlock();
  workCv_.notify_one();
}

void DeferredCloser::drain() {
  std::unique_lock<std::mutex> lk(mu_);
  doneCv_.wait(lk, [this] { return count_ == 0 && closing_ == 0; });
}

void* DeferredCloser::work(void* self) {
  auto* c = static_cast<DeferredCloser*>(self);
  std::unique_lock<std::mutex> lk(c->mu_);
  for (;;) {
    c->workCv_.wait(lk, [c] { return c->stop_ || c->count_ > 0; });
    if (c->count_ == 0) return nullptr;  // stopped, and nothing left
    int fd = c->pending_[c->first_];
    c->first_ = (c->first_ + 1) % kMaxPending;
    --c->count_;
    ++c->closing_;
    lk.unlock();
    c->doneCv_.notify_all();  // room for one more
    c->closeTimed(fd);
    lk.lock();
    --c->closing_;
    if (c->count_ == 0 && c->closing_ == 0) c->doneCv_.notify_all();
  }
}

}  // namespace posix_platform
