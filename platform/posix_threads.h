// Worker threads of the POSIX platform (the read-ahead of scans, the status
// checks of a refresh).
#ifndef KIV_PLATFORM_POSIX_THREADS_H
#define KIV_PLATFORM_POSIX_THREADS_H

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <vector>

// Starts `count` threads running fn(arg) with `stack` bytes of stack each and
// every signal blocked: signals are the main thread's (terminal, interrupt,
// window size). Appends the threads that started to `out` and stops at the
// first that cannot start; the caller joins them.
inline void startQuietThreads(int count, size_t stack, void* (*fn)(void*), void* arg, std::vector<pthread_t>* out) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  for (int i = 0; i < count; ++i) {
    pthread_t t;
    if (pthread_create(&t, &attr, fn, arg) != 0) break;
    out->push_back(t);
  }
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

#endif  // KIV_PLATFORM_POSIX_THREADS_H
