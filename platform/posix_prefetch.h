// Reading directories ahead of a one-pass walk, on worker threads.
//
// A walk reads one directory at a time, and on a cold disk each read waits
// for the disk. While the walk is in one directory, a few worker threads
// (8, as they mostly wait for the disk; none on one processor) read the
// listings of the directories below it, in the order an unsorted
// depth-first walk reaches them, so that the walk finds most listings read
// when it gets there. The walk itself stays on its own thread and in its
// own order: it takes a listing read ahead in place of reading the
// directory, so what it sees, and in which order, does not depend on the
// workers' timing.
//
// Safety as for every read: each directory is opened inside the one above it
// (the walk's own descriptor for the first level, then the workers' own
// descriptors) with O_NOFOLLOW, so no link is followed. A listing read ahead
// is handed to the walk only when the walk's name still leads to the same
// directory (device and inode, looked up inside the walk's open parent) and
// it is as fresh as the listing cache's trust rule asks: read within the
// trust span, or its directory's times unchanged since a settled read. The
// walk is given a duplicate of the descriptor the listing was read from.
//
// Bounded: at most kWindow listings (and kWindowEntries entries) wait for
// the walk at a time, and the subtrees of directories the walk has left are
// dropped as it moves on.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_dir_cache.h"

class Prefetch {
 public:
  static constexpr size_t kWindow = 512;
  static constexpr size_t kWindowEntries = 1 << 16;
  static constexpr int kMaxWorkers = 8;
  static constexpr int kBatch = 4;
  static constexpr int kFastReads = 64;
  // Reading ahead first starts when this many of the walk's last 32 reads
  // waited.
  static constexpr int kSlowReads = 8;

  Prefetch() = default;
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;
  ~Prefetch() { stop(); }

  // Starts reading ahead of the walks that follow (workers start with the
  // first directory read); `workers` 0 takes kMaxWorkers, whatever the
  // number of processors the process may run on (the workers mostly wait
  // for the disk: on two processors 8 read a cold disk twice as fast as 2),
  // and none on one processor.
  // With `always` the workers read ahead also where the disk's directories
  // are in memory (tests, and measuring).
  void start(int workers = 0, bool always = false);
  // Ends reading ahead: the workers finish their current read and end, and
  // everything read ahead is dropped.
  void stop();
  bool active() const { return active_; }
  // Drops everything read ahead (the disk was changed by the process, or
  // may have been).
  void reset();

  // The listing of directory `path`, the entry `name` of the open directory
  // `parentFd`, when it was read ahead and may still be used; nullptr when
  // the caller must read it. With `keepFd` the caller gets its own descriptor
  // of the directory.
  std::shared_ptr<DirListing> take(const std::string& path, int parentFd, const char* name, int* keepFd);
  // The caller read directory `path` itself from descriptor `fd` (not taken
  // over): its subdirectories are read ahead.
  // `nanos` is how long the read took: reading ahead starts only where reads
  // wait for the disk (and stops again where the workers find the
  // directories in memory), so a scan of a disk the system has in memory
  // is not slowed by handing listings between threads.
  // `nanos` < 0: the read was not timed (timeNextRead).
  void readFrom(const std::string& path, int fd, const std::shared_ptr<DirListing>& listing, int64_t nanos);
  // Whether the walk's next read is to be timed for readFrom: while no
  // reading ahead runs, every read once the disk was found cold or after a
  // slow read, else every 4th (a scan of directories in memory then reads
  // the clock a quarter as often, and a cold disk still shows within four
  // reads). Main thread only.
  bool timeNextRead() {
    if (cold_.load(std::memory_order_relaxed)) return false;  // not looked at
    return foundCold_ || recentReads_ != 0 || (++untimedReads_ & 3) == 0;
  }
  // A read of `entries` entries that took `nanos` waited for the disk.
  static bool slowRead(int64_t nanos, size_t entries) { return nanos > 50000 + 1000 * static_cast<int64_t>(entries); }
  static int64_t clockNanos();

  // For tests: the number of listings taken from the workers.
  uint64_t taken() const { return taken_; }

  struct Node;

 private:
  struct Task {
    std::vector<uint32_t> key;  // entry indices from the walk's first directory
    std::string path, name;
    std::shared_ptr<Node> parent;
    bool operator<(const Task& o) const { return key < o.key || (key == o.key && path < o.path); }
  };
  using Nodes = std::map<std::string, std::shared_ptr<Node>>;
  static void* run(void* self);
  void work();
  // The tasks of reading `node`'s subdirectories (no lock needed).
  static void tasksOf(const std::shared_ptr<Node>& node, std::set<Task>* out);
  // The walked directory above `path`, or nullptr; main thread only.
  Node* walkedParent(const std::string& path) const;
  // The rest need mu_ held.
  void walkedInto(Nodes::node_type entry, Node* parent);
  void prune(const std::string& path);
  void keepOnly(const std::string& path);
  void dropAll();
  void enter(const std::vector<uint32_t>& key);
  bool passed(const std::vector<uint32_t>& key) const;
  bool startThreads();
  void wake() {
    if (idle_ > 0) workCv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable workCv_;
  std::set<Task> pending_;
  Nodes ready_;   // read ahead, waiting for the walk
  Nodes walked_;  // taken or read by the walk, along its path; changed by the main thread only
  // Nodes dropped under the lock, released (their descriptors closed)
  // after it.
  std::vector<std::shared_ptr<Node>> dropped_;
  size_t readyEntries_ = 0;
  // The key of the directory the walk entered last; while the walk has
  // entered directories in key order (an unsorted walk), everything before
  // it that is not above it was passed and is not read any more.
  std::vector<uint32_t> cursor_;
  bool inOrder_ = true;
  uint64_t generation_ = 0;
  std::vector<pthread_t> threads_;
  int wanted_ = 0;
  int idle_ = 0;
  std::atomic<bool> cold_{false};  // reads wait for the disk: read ahead
  bool always_ = false;
  int fastReads_ = 0;  // the workers' reads in a row that did not wait
  // The walk's own last 32 reads while not reading ahead, one bit each (1:
  // it waited); main thread only.
  uint32_t recentReads_ = 0;
  uint32_t untimedReads_ = 0;  // reads counted by timeNextRead
  bool foundCold_ = false;     // reading ahead started once: restarts at one slow read
  bool failedStart_ = false;
  bool active_ = false;
  bool stopping_ = false;
  uint64_t taken_ = 0;
};
