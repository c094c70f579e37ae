// Descriptors of removed directories, closed on a thread of their own.
//
// The kernel lets go of a removed directory (frees its blocks, and on a
// file system mounted with discard waits for the device to trim them) when
// its last descriptor is closed. The trail holds a descriptor of every
// directory a walk stands in, so a deletion that removes them one after
// another would wait for each in turn where it closes them. A
// DeferredCloser takes such descriptors and closes them on one worker
// thread while the deletion goes on: the directory is gone from the moment
// it was removed, only the freeing of what it took comes later. At most
// kMaxPending wait at a time (a caller handing over more waits for room),
// and the destructor closes every one left before it returns.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace posix_platform {

class DeferredCloser {
 public:
  static constexpr size_t kMaxPending = 64;
  static constexpr int kWorkers = 4;

  DeferredCloser() = default;
  DeferredCloser(const DeferredCloser&) = delete;
  DeferredCloser& operator=(const DeferredCloser&) = delete;
  ~DeferredCloser();

  // Takes `fd` (a descriptor of a directory removed already) and closes it
  // soon; at once when no thread can be started.
  void closeSoon(int fd);
  // Returns once every descriptor handed over is closed.
  void drain();

 private:
  static void* work(void* self);

  std::mutex mu_;
  std::condition_variable workCv_, doneCv_;
  int pending_[kMaxPending];
  size_t first_ = 0, count_ = 0;
  int closing_ = 0;  // descriptors the workers have taken and are closing
  bool stop_ = false;
  bool tried_ = false;  // the worker was started, or could not be
  std::vector<pthread_t> thread_;
};

}  // namespace posix_platform
