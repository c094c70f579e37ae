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

// Whether a walk's own reads wait for the disk, at almost no cost where the
// directories are in memory: the clock is read once per kReads reads, and
// only a stretch of reads that took long asks the system whether the thread
// waited (its voluntary context switches, one getrusage). A stretch made
// slow by other programs on the processors (the thread was preempted, it did
// not wait) is no cold disk, nor is a single wait. One thread only.
class ReadWatch {
 public:
  static constexpr int kReads = 16;
  // A stretch took long when it took more than this per read and entry (a
  // read of a directory in memory, and what the walk does with it, takes a
  // few microseconds; one that waits for a disk tens to thousands).
  static constexpr int64_t kLongReadNanos = 30000;
  static constexpr int64_t kLongEntryNanos = 500;
  // The disk is cold when at least a quarter of a long stretch's reads
  // waited, counted from the last look, if that was at most kStale stretches
  // before (a look long ago tells nothing of now).
  static constexpr int kStale = 4;

  using Clock = int64_t (*)();  // monotonic nanoseconds
  using Waits = long (*)();     // the thread's voluntary context switches so far
  ReadWatch() = default;
  ReadWatch(Clock clock, Waits waits) : clock_(clock), waits_(waits) {}

  // One read of `entries` entries is done: true when the stretch it ends
  // shows that the reads wait for the disk. The waits are asked only at the
  // end of a stretch that took long. The first stretch has no beginning and
  // counts as long: its look gives the count the next ones are measured
  // from.
  bool read(size_t entries) {
    entries_ += entries;
    if (++reads_ < kReads) return false;
    return endStretch();
  }
  // Starts again as new, for reads watched again after a time in which they
  // were not (the disk counted as cold): that time tells nothing of them.
  void forget() { *this = ReadWatch(clock_, waits_); }
  // The calling thread's voluntary context switches (it blocked: on a disk
  // read, or on anything else).
  static long threadWaits();
  static int64_t clockNanos();  // CLOCK_MONOTONIC

 private:
  bool endStretch();
  Clock clock_ = &clockNanos;
  Waits waits_ = &threadWaits;
  int reads_ = 0;
  size_t entries_ = 0;
  int64_t began_ = -1;  // when the stretch began; -1: not known
  long looked_ = -1;    // the waits at the last look; -1: none yet
  int sinceLook_ = 0;   // stretches ended since the last look
};

class Prefetch {
 public:
  static constexpr size_t kWindow = 512;
  static constexpr size_t kWindowEntries = 1 << 16;
  static constexpr int kMaxWorkers = 8;
  static constexpr int kBatch = 4;
  // The workers stop where this many of their reads in a row did not wait.
  static constexpr int kFastReads = 64;

  Prefetch() = default;
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;
  ~Prefetch() { stop(); }

  // Starts reading ahead of the walks that follow (workers start where the
  // walk's reads are seen to wait, or with `always` at the first directory
  // read); `workers` 0 takes kMaxWorkers, whatever the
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
  // A listing of subdirectories only (DirListing::subdirectoriesOnly) is
  // handed out only with `subdirectoriesOnly`.
  std::shared_ptr<DirListing> take(const std::string& path, int parentFd, const char* name, int* keepFd,
                                   bool subdirectoriesOnly);
  // The caller read directory `path` itself from descriptor `fd` (not taken
  // over): its subdirectories are read ahead once the walk's reads are seen
  // to wait for the disk (ReadWatch), and no more where the workers find
  // the directories in memory, so a scan of a disk the system has in memory
  // is not slowed by handing listings between threads.
  // With `subdirectoriesOnly` the walk looks at subdirectories alone, and
  // the directories below are read as it reads them
  // (ListingSource::subdirectoriesOnly).
  void readFrom(const std::string& path, int fd, const std::shared_ptr<DirListing>& listing, bool subdirectoriesOnly);

  // For tests: the number of listings taken from the workers.
  uint64_t taken() const { return taken_; }
  // For tests: the clock and the wait counts of the walk and the workers
  // (a disk that is cold to them, say). Before start.
  void watchWith(ReadWatch::Clock clock, ReadWatch::Waits waits) {
    watch_ = ReadWatch(clock, waits);
    waits_ = waits;
  }

  struct Node;

 private:
  struct Task {
    std::vector<uint32_t> key;  // entry indices from the walk's first directory
    std::string path, name;
    std::shared_ptr<Node> parent;
    bool subdirectoriesOnly = false;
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
  int fastReads_ = 0;                                 // the workers' reads in a row that did not wait
  ReadWatch watch_;                                   // the walk's own reads while not reading ahead; main thread only
  ReadWatch::Waits waits_ = &ReadWatch::threadWaits;  // the workers'
  bool failedStart_ = false;
  bool active_ = false;
  bool stopping_ = false;
  uint64_t taken_ = 0;
};
