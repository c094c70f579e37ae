// File handles and devices of the POSIX platform: files opened by DOS
// path, NUL, CON and the printer (a pipe to lpr).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_platform_impl.h"

extern char** environ;

namespace posix_platform {

namespace {

// Device name of a final path part ("PRN", "nul.txt"), as DOS finds devices
// in every directory and under any extension.
OpenKind deviceOf(const std::string& name) {
  // Only the part before the first dot counts, so NUL.TXT is NUL too; the comparison is exact, so
  // the name must come in upper case.
  std::string base = name.substr(0, name.find('.'));
  if (base == "NUL") return OpenKind::nul;
  if (base == "CON") return OpenKind::con;
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return OpenKind::printer;
  return OpenKind::unused;
}

}  // namespace

// --- File contents --------------------------------------------------------------

int PosixPlatform::newHandle(const OpenFile& f) {
  // The lowest free slot is reused before the table grows, so the number of a closed handle can
  // soon stand for another file.
  for (size_t h = 0; h < files_.size(); ++h)
    if (files_[h].kind == OpenKind::unused) {
      files_[h] = f;
      return static_cast<int>(h);
    }
  files_.push_back(f);
  return static_cast<int>(files_.size() - 1);
}

int PosixPlatform::openPrinter(int* error) {
  int pipeFds[2];
  // Close-on-exec keeps both ends out of lpr apart from the copy made on descriptor 0; with the
  // writing end open in itself, lpr would never see end of file.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (error) *error = hostError(errno, HostOp::create).dosError;
    return -1;
  }
  // A printer spooler that ends early must not end this process.
  signal(SIGPIPE, SIG_IGN);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  char name[] = "lpr";
  char* argv[] = {name, nullptr};
  pid_t pid;
  int r = posix_spawnp(&pid, "lpr", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without a reader left here, a write after lpr has ended fails with EPIPE; with this end open
  // it could fill the pipe and block.
  close(pipeFds[0]);
  if (r != 0) {
    close(pipeFds[1]);
    if (error) *error = dosFileNotFound;
    return -1;
  }
  OpenFile f;
  f.kind = OpenKind::printer;
  f.fd = pipeFds[1];
  f.pid = pid;
  return newHandle(f);
}

int PosixPlatform::openFile(const char* text, FileMode mode, int* error) {
  DosPath path;
  int r = parse(text, &path);
  // A path without names is the root, which is no file, and back() below needs at least one name.
  if (r == dosOk && path.names.empty()) r = dosAccessDenied;
  if (r) {
    if (error) *error = r;
    return -1;
  }
  const int d = path.drive;
  OpenKind device = deviceOf(path.names.back());
  int handle = -1;
  r = retrying([&]() -> int {
    Target t;
    int r = resolveTarget(path, &t);
    // A device opens even when no such entry exists, as in C:\nul.txt, but not when its directory
    // is missing or the host failed.
    if (device != OpenKind::unused && r != dosPathNotFound && r != kHostFailure) {
      // openPrinter has stored its code through `error` already; without that pointer access
      // denied stands in.
      if (device == OpenKind::printer)
        return (handle = openPrinter(error)) >= 0 ? dosOk : (error ? *error : dosAccessDenied);
      OpenFile f;
      f.kind = device;
      handle = newHandle(f);
      return dosOk;
    }
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r == dosFileNotFound && mode != FileMode::read) return dosPathNotFound;  // not a name to create
    if (r) return r;
    if (t.isRoot || t.type == DT_DIR) return dosAccessDenied;
    if (t.index >= 0 && t.type != DT_REG && t.type != DT_LNK) return dosAccessDenied;  // devices, fifos, sockets
    if (t.index < 0 && mode == FileMode::read) return dosFileNotFound;
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= mode == FileMode::read ? O_RDONLY : mode == FileMode::write ? O_WRONLY | O_TRUNC : O_WRONLY | O_APPEND;
    // Inside the directory reached one name at a time; the entry itself may
    // be a link to a file, which is read and written as its target.
    const char* name = t.index >= 0 ? t.hostName.c_str() : t.dos;
    // An index of 0 or more is an entry that exists. The stat follows a link, and it comes before
    // openat because opening a FIFO could block.
    if (t.index >= 0) {
      struct stat st;
      if (fstatat(t.fd, name, &st, 0) != 0) return fail(d, errno, HostOp::openFile, areaDirectory);
      if (!S_ISREG(st.st_mode)) return dosAccessDenied;
      if (mode != FileMode::read && !uidWritable(st, identity_)) return dosAccessDenied;  // also for root
    } else {
      // O_EXCL makes openat fail if the name has appeared since it was looked up, where it would
      // otherwise write into that file.
      flags |= O_CREAT | O_EXCL;
    }
    int fd = openat(t.fd, name, flags, 0666);
    if (fd < 0) return fail(d, errno, mode == FileMode::read ? HostOp::openFile : HostOp::create, areaDirectory);
    struct stat st;
    // The name may have been replaced since fstatat, so the type is checked again on the
    // descriptor itself.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return dosAccessDenied;
    }
    if (t.index < 0) noteAdded(t.dir, t.dos, DT_REG);
    OpenFile f;
    f.kind = OpenKind::file;
    f.fd = fd;
    f.drive = d;
    f.dir = t.dir;
    handle = newHandle(f);
    return dosOk;
  });
  if (r != dosOk) {
    if (error) *error = r;
    return -1;
  }
  if (error) *error = dosOk;
  return handle;
}

long PosixPlatform::readFile(int handle, void* buffer, size_t size) {
  if (handle < 0 || handle >= static_cast<int>(files_.size())) return -1;
  OpenFile& f = files_[handle];
  switch (f.kind) {
    case OpenKind::unused:
    case OpenKind::printer:
      return -1;
    case OpenKind::nul:
      return 0;
    case OpenKind::con: {
      ssize_t n;
      do n = read(0, buffer, size);
      while (n < 0 && errno == EINTR);
      return n;
    }
    case OpenKind::file:
      break;
  }
  long got = -1;
  int r = retrying([&]() -> int {
    ssize_t n = read(f.fd, buffer, size);
    if (n >= 0) {
      got = n;
      return dosOk;
    }
    if (errno == EINTR) return kRetry;
    return fail(f.drive, errno, HostOp::read, areaData);
  });
  return r == dosOk ? got : -1;
}

long PosixPlatform::writeFile(int handle, const void* buffer, size_t size) {
  if (handle < 0 || handle >= static_cast<int>(files_.size())) return -1;
  OpenFile& f = files_[handle];
  switch (f.kind) {
    case OpenKind::unused:
      return -1;
    case OpenKind::nul:
      return static_cast<long>(size);
    case OpenKind::con:
      console_.write(static_cast<const char*>(buffer), size);
      return static_cast<long>(size);
    case OpenKind::printer:
    case OpenKind::file:
      break;
  }
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  // A short write goes on where it stopped: of 100 bytes with 60 taken, the next call offers the
  // 40 from offset 60. A retry after a failure also resumes at `done`, so no byte is written
  // twice.
  while (done < size) {
    ssize_t n = write(f.fd, p + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (f.kind == OpenKind::printer) return -1;
    // A write that returns 0 sets no errno, so it is reported as a full disk.
    int r = fail(f.drive, n < 0 ? errno : ENOSPC, HostOp::write, areaData);
    if (r != kRetry) return -1;
  }
  return static_cast<long>(size);
}

int PosixPlatform::closeFile(int handle) {
  if (handle < 0 || handle >= static_cast<int>(files_.size()) || files_[handle].kind == OpenKind::unused)
    return dosInvalidHandle;
  OpenFile f = files_[handle];
  // The slot is freed first, so the handle is gone whatever close reports.
  files_[handle] = OpenFile();
  if (f.kind == OpenKind::nul || f.kind == OpenKind::con) return dosOk;
  // The pipe is closed before the wait, since lpr reads until end of file and waiting first could
  // hang.
  int r = close(f.fd) == 0 ? 0 : errno;
  if (f.kind == OpenKind::printer) {
    int status = 0;
    while (waitpid(f.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return r == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? dosOk : dosAccessDenied;
  }
  // On Linux an interrupted close has released the descriptor already, and a second close could
  // hit another file.
  if (r == 0 || r == EINTR) return dosOk;
  // The data are gone with the descriptor: report, but there is nothing to retry.
  int dos = fail(f.drive, r, HostOp::write, areaData);
  // A retry cannot be granted here, so that answer becomes a critical failure.
  return dos == kRetry ? dosCriticalFail : dos;
}

}  // namespace posix_platform
