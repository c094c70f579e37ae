// Descriptors of removed directories, closed on threads of their own.
//
// The kernel lets go of a removed directory (frees its blocks, and on a
// file system mounted with discard waits for the device to trim them) when
// its last descriptor is closed. The trail holds a descriptor of every
// directory a walk stands in, so a deletion that removes them one after
// another would wait for each in turn where it closes them. A
// DeferredCloser takes such descriptors and closes them on worker threads
// while the deletion goes on: the directory is gone from the moment
// it was removed, only the freeing of what it took comes later. At most
// kMaxPending wait at a time (a caller handing over more waits for room),
// and the destructor closes every one left before it returns. Where closes
// are quick (their running mean below kSlowNanos: tmpfs, a disk without
// discard) handing them over would cost more than it saves, and they are
// closed at once.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace posix_platform {

class DeferredCloser {
 public:
  static constexpr size_t kMaxPending = 64;
  static constexpr int kWorkers = 4;
  static constexpr int64_t kSlowNanos = 30000;

  // `slowNanos`: the mean close time from which closes are handed over
  // (0: always, for tests).
  explicit DeferredCloser(int64_t slowNanos = kSlowNanos) : slowNanos_(slowNanos) {}
  DeferredCloser(const DeferredCloser&) = delete;
  DeferredCloser& operator=(const DeferredCloser&) = delete;
  ~DeferredCloser();

  // Takes `fd` (a descriptor of a directory removed already) and closes it
  // soon; at once when no thread can be started.
  void closeSoon(int fd);
  // Returns once every descriptor handed over is closed.
  void drain();
  // Whether a removal of a directory that no descriptor holds should hold
  // one over it and hand it over: while closes are slow, and for one
  // removal in kSampleEvery besides, so that the mean learns when they
  // become slow.
  static constexpr uint32_t kSampleEvery = 64;
  bool wantsHeld() { return meanNanos_.load(std::memory_order_relaxed) >= slowNanos_ || ++asked_ % kSampleEvery == 0; }

 private:
  static void* work(void* self);
  void closeTimed(int fd);

  std::mutex mu_;
  std::condition_variable workCv_, doneCv_;
  int pending_[kMaxPending];
  size_t first_ = 0, count_ = 0;
  int closing_ = 0;  // descriptors the workers have taken and are closing
  bool stop_ = false;
  bool tried_ = false;  // the worker was started, or could not be
  std::vector<pthread_t> thread_;
  const int64_t slowNanos_;
  std::atomic<int64_t> meanNanos_{0};  // of the latest closes
  uint32_t asked_ = 0;                 // wantsHeld's calls (the caller's thread only)
};

}  // namespace posix_platform
