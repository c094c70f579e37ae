#include "platform/posix_prefetch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "platform/posix_threads.h"

struct Prefetch::Node {
  std::string path;
  std::vector<uint32_t> key;
  int fd = -1;  // the directory, opened inside its parent
  std::shared_ptr<DirListing> listing;
  bool subdirectoriesOnly = false;  // the walk looks at subdirectories alone, here and below
  size_t scanFrom = 0;              // where the search for the next subdirectory's entry starts
  std::string lastChild;            // the subdirectory the walk entered last
  bool dead = false;                // dropped: nothing below it is read
  ~Node() {
    if (fd >= 0) close(fd);
  }
};

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string join(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + name.size() + 1);
  path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// Whether `path` is `top` or lies below it.
bool within(const std::string& path, const std::string& top) {
  if (path.compare(0, top.size(), top) != 0) return false;
  return path.size() == top.size() || top.back() == '/' || path[top.size()] == '/';
}

}  // namespace

void Prefetch::start(int workers, bool always) {
  if (active_) return;
  always_ = always;
  cold_.store(always, std::memory_order_relaxed);
  wanted_ = std::min(workers, kMaxWorkers);  // 0: decided when the threads start
  active_ = true;
}

bool Prefetch::startThreads() {
  if (!threads_.empty() || failedStart_) return !threads_.empty();
  // Asked only now, so that a scan of directories in memory asks nothing.
  int workers = wanted_;
  if (workers <= 0) {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    workers = cpus > 1 ? kMaxWorkers : 0;
  }
  // Each listing waiting for the walk holds a descriptor: stay well inside
  // the process's limit.
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 4 * kWindow) workers = 0;
  // The workers take no signals: those are the main thread's (terminal,
  // interrupt, window size).
  if (workers > 0) startQuietThreads(workers, 256 * 1024, &Prefetch::run, this, &threads_);
  failedStart_ = threads_.empty();
  return !threads_.empty();
}

void Prefetch::stop() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stopping_ = true;
  }
  workCv_.notify_all();
  for (pthread_t t : threads_) pthread_join(t, nullptr);
  threads_.clear();
  std::lock_guard<std::mutex> lk(mu_);
  dropAll();
  stopping_ = false;
  active_ = false;
  failedStart_ = false;
}

void Prefetch::reset() {
  if (!active_) return;
  std::lock_guard<std::mutex> lk(mu_);
  ++generation_;
  dropAll();
}

int64_t ReadWatch::clockNanos() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long ReadWatch::threadWaits() {
  struct rusage u;
  return getrusage(RUSAGE_THREAD, &u) == 0 ? u.ru_nvcsw : 0;
}

bool ReadWatch::endStretch() {
  const int64_t now = clock_();
  const int reads = reads_;
  const int64_t longest = reads * kLongReadNanos + static_cast<int64_t>(entries_) * kLongEntryNanos;
  const bool quick = began_ >= 0 && now - began_ <= longest;
  reads_ = 0;
  entries_ = 0;
  began_ = now;
  ++sinceLook_;
  if (quick) return false;
  const long w = waits_();
  const bool cold = looked_ >= 0 && sinceLook_ <= kStale && (w - looked_) * 4 >= reads;
  looked_ = w;
  sinceLook_ = 0;
  return cold;
}

void* Prefetch::run(void* self) {
  static_cast<Prefetch*>(self)->work();
  return nullptr;
}

void Prefetch::tasksOf(const std::shared_ptr<Node>& node, std::set<Task>* out) {
  const DirListing& listing = *node->listing;
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    if (listing.entries[i].type != DT_DIR) continue;
    Task t;
    t.key.reserve(node->key.size() + 1);
    t.key = node->key;
    t.key.push_back(static_cast<uint32_t>(i));
    t.name.assign(listing.hostName(i));
    t.path = join(node->path, t.name);
    t.parent = node;
    t.subdirectoriesOnly = node->subdirectoriesOnly;
    out->insert(std::move(t));
  }
}

void Prefetch::work() {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kListingBuffer]);
  if (!buffer) return;
  bool noAtime = true;
  WholeReads wholeReads;
  // A few directories per turn, so that the lock is taken once for them;
  // everything that allocates is done outside it.
  struct Read {
    std::set<Task>::node_type task;
    Nodes entry;  // the node read, to be moved into ready_
    std::set<Task> children;
    int fd = -1;
  };
  for (;;) {
    Read batch[kBatch];
    std::set<Task> skipped;
    int count = 0;
    uint64_t generation;
    {
      std::unique_lock<std::mutex> lk(mu_);
      ++idle_;
      workCv_.wait(lk, [this] {
        return stopping_ || (cold_.load(std::memory_order_relaxed) && !pending_.empty() && ready_.size() < kWindow &&
                             readyEntries_ < kWindowEntries);
      });
      --idle_;
      if (stopping_) return;
      while (count < kBatch && !pending_.empty()) {
        auto task = pending_.extract(pending_.begin());
        const Task& t = task.value();
        if (t.parent->dead || passed(t.key) || ready_.count(t.path) || walked_.count(t.path)) {
          skipped.insert(std::move(task));
          continue;
        }
        batch[count++].task = std::move(task);
      }
      generation = generation_;
    }
    // Whether the batch's reads waited for the disk: the thread blocked
    // while reading (it takes no lock there), not just shared the processors.
    const long waitsBefore = always_ ? 0 : waits_();
    bool failed = false;
    for (int i = 0; i < count; ++i) {
      Read& r = batch[i];
      Task& t = r.task.value();
      ListingSource from;
      from.parentFd = t.parent->fd;  // kept open by the task's parent
      from.name = t.name.c_str();
      from.keepFd = &r.fd;
      from.buffer = buffer.get();
      from.noAtime = &noAtime;
      from.wholeReads = &wholeReads;
      from.subdirectoriesOnly = t.subdirectoriesOnly;
      std::shared_ptr<DirListing> listing = readListing(t.path, false, from);
      // A failed read is left to the walk, which reports it as it reports
      // any.
      if (!listing) {
        failed = true;
        continue;
      }
      Node* n = new (std::nothrow) Node();
      if (!n) continue;
      std::shared_ptr<Node> node(n);
      node->path = t.path;
      node->key = t.key;
      node->subdirectoriesOnly = t.subdirectoriesOnly;
      node->fd = r.fd;
      r.fd = -1;
      node->listing = std::move(listing);
      tasksOf(node, &r.children);
      r.entry.emplace(node->path, node);
    }
    const bool waited = failed || (!always_ && count > 0 && waits_() != waitsBefore);
    std::vector<std::shared_ptr<Node>> dropped;
    std::set<Task> stopped;
    std::lock_guard<std::mutex> lk(mu_);
    fastReads_ = waited ? 0 : fastReads_ + count;
    for (int i = 0; i < count; ++i) {
      Read& r = batch[i];
      const Task& t = r.task.value();
      if (r.entry.empty() || generation != generation_ || t.parent->dead || passed(t.key) || walked_.count(t.path))
        continue;
      readyEntries_ += r.entry.begin()->second->listing->entries.size();
      ready_.insert(r.entry.extract(r.entry.begin()));
      pending_.merge(r.children);
    }
    if (fastReads_ >= kFastReads && !always_) {
      // The disk's directories are in memory here: the walk reads faster
      // itself.
      cold_.store(false, std::memory_order_relaxed);
      stopped.swap(pending_);
    }
    wake();
    // What was not taken over (batch, skipped, dropped, stopped) is freed
    // after the lock is given back: the declarations come before the lock's.
    dropped.swap(dropped_);
  }
}

void Prefetch::prune(const std::string& path) {
  for (Nodes* m : {&ready_, &walked_}) {
    for (auto it = m->lower_bound(path); it != m->end() && within(it->first, path);) {
      if (m == &ready_) readyEntries_ -= it->second->listing->entries.size();
      it->second->dead = true;
      dropped_.push_back(std::move(it->second));
      it = m->erase(it);
    }
  }
}

void Prefetch::keepOnly(const std::string& path) {
  for (Nodes* m : {&ready_, &walked_}) {
    for (auto it = m->begin(); it != m->end();) {
      if (within(it->first, path)) {
        ++it;
        continue;
      }
      if (m == &ready_) readyEntries_ -= it->second->listing->entries.size();
      it->second->dead = true;
      dropped_.push_back(std::move(it->second));
      it = m->erase(it);
    }
  }
  for (auto it = pending_.begin(); it != pending_.end();) it = it->parent->dead ? pending_.erase(it) : std::next(it);
}

void Prefetch::dropAll() {
  for (Nodes* m : {&ready_, &walked_}) {
    for (auto& [path, node] : *m) node->dead = true;
    m->clear();
  }
  pending_.clear();
  readyEntries_ = 0;
  cold_.store(always_, std::memory_order_relaxed);
  cursor_.clear();
  inOrder_ = true;
}

bool Prefetch::passed(const std::vector<uint32_t>& key) const {
  if (!inOrder_ || !(key < cursor_)) return false;
  return !(key.size() < cursor_.size() && std::equal(key.begin(), key.end(), cursor_.begin()));
}

void Prefetch::enter(const std::vector<uint32_t>& key) {
  if (passed(key)) inOrder_ = false;  // a sorted walk: its order is not the listings'
  cursor_ = key;
}

Prefetch::Node* Prefetch::walkedParent(const std::string& path) const {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return nullptr;
  for (size_t cut : {slash, slash + 1}) {
    auto it = walked_.find(path.substr(0, cut));
    if (it != walked_.end()) return it->second.get();
  }
  return nullptr;
}

void Prefetch::walkedInto(Nodes::node_type entry, Node* parent) {
  // The walk entered this directory from its parent, so it is done with the
  // subdirectory of the parent it entered before, and with all below it.
  const std::string& path = entry.key();
  if (parent) {
    if (!parent->lastChild.empty() && parent->lastChild != path) prune(parent->lastChild);
    parent->lastChild = path;
  } else {
    keepOnly(path);  // a walk starting here
  }
  if (walked_.count(path)) prune(path);
  walked_.insert(std::move(entry));
}

std::shared_ptr<DirListing> Prefetch::take(const std::string& path, int parentFd, const char* name, int* keepFd,
                                           bool subdirectoriesOnly) {
  // A directory not read yet (or being read) is read by the walk itself:
  // waiting would cost more than the read on a warm disk, and on a cold one
  // both reads wait for the same blocks.
  // No worker started yet (a warm disk): nothing can be ready, and the lock
  // need not be taken for every directory. threads_ changes on this thread
  // only.
  if (threads_.empty()) return nullptr;
  std::shared_ptr<DirListing> listing;
  int fd = -1;
  std::vector<std::shared_ptr<Node>> dropped;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = ready_.find(path);
    if (it == ready_.end()) return nullptr;
    Node* parent = walkedParent(path);  // walked_ changes on this thread only
    Nodes::node_type entry = ready_.extract(it);
    Node* node = entry.mapped().get();
    listing = node->listing;
    readyEntries_ -= listing->entries.size();
    if (keepFd) fd = fcntl(node->fd, F_DUPFD_CLOEXEC, 0);
    enter(node->key);
    walkedInto(std::move(entry), parent);
    if (ready_.size() == kWindow / 2) wake();
    dropped.swap(dropped_);
  }
  // The name must still lead to the directory read, and the listing be as
  // fresh as the cache would accept one.
  struct stat st;
  bool usable = (fd >= 0 || !keepFd) && (subdirectoriesOnly || !listing->subdirectoriesOnly) &&
                fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                st.st_dev == listing->dev && st.st_ino == listing->ino &&
                (monotonicNanos() - listing->checkedAt < DirCache::kTrustNanos ||
                 (listing->settled && sameTime(st.st_mtim, listing->mtime) && sameTime(st.st_ctim, listing->ctime)));
  if (!usable) {
    if (fd >= 0) close(fd);
    std::lock_guard<std::mutex> lk(mu_);
    prune(path);
    dropped.swap(dropped_);
    return nullptr;
  }
  ++taken_;
  if (keepFd) *keepFd = fd;
  return listing;
}

void Prefetch::readFrom(const std::string& path, int fd, const std::shared_ptr<DirListing>& listing,
                        bool subdirectoriesOnly) {
  if (fd < 0 || !listing) return;
  if (!cold_.load(std::memory_order_relaxed)) {
    // Until the walk's reads are seen to wait, the walk is the one-thread
    // walk: no worker, no lock, nothing kept of what it read.
    if (!watch_.read(listing->entries.size())) return;
    watch_.forget();  // once the workers find the disk warm, the watch starts afresh
    std::lock_guard<std::mutex> lk(mu_);
    fastReads_ = 0;
    cold_.store(true, std::memory_order_relaxed);
  }
  if (!startThreads()) return;
  Node* n = new (std::nothrow) Node();
  if (!n) return;
  n->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (n->fd < 0) {
    delete n;
    return;
  }
  std::shared_ptr<Node> node(n);
  node->path = path;
  node->listing = listing;
  node->subdirectoriesOnly = subdirectoriesOnly;
  // Its key follows from its entry in the parent the walk came from (the
  // walk goes through a listing's subdirectories in order, so the search
  // goes on from the last one found); a directory below none the walk
  // entered starts a new walk. walked_ changes on this thread only.
  Node* parent = walkedParent(path);
  bool found = false;
  if (parent) {
    const DirListing& up = *parent->listing;
    std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    const size_t count = up.entries.size();
    for (size_t k = 0; k < count && !found; ++k) {
      size_t i = (parent->scanFrom + k) % count;
      if (up.entries[i].type == DT_DIR && up.hostName(i) == name) {
        node->key = parent->key;
        node->key.push_back(static_cast<uint32_t>(i));
        parent->scanFrom = i + 1;
        found = true;
      }
    }
  }
  std::set<Task> children;
  tasksOf(node, &children);
  Task self;
  self.key = node->key;
  self.path = path;
  Nodes entry;
  entry.emplace(path, node);
  std::vector<std::shared_ptr<Node>> dropped;
  std::set<Task> gone;
  std::lock_guard<std::mutex> lk(mu_);
  if (!found) {
    // A new walk: what was read ahead of the one before is of no use. The
    // disk stays as cold as the read just now found it.
    dropAll();
    cold_.store(true, std::memory_order_relaxed);
  }
  if (auto it = pending_.find(self); it != pending_.end())
    gone.insert(pending_.extract(it));  // read here: no worker need read it
  enter(node->key);
  walkedInto(entry.extract(entry.begin()), found ? parent : nullptr);
  pending_.merge(children);
  wake();
  dropped.swap(dropped_);
}
