/*
 * Turns an errno into a DOS error for the caller plus, for failures DOS treats as critical, a
 * critical code that is -1 in the other cases. The operation changes the answer for ENOENT, EROFS
 * and EIO alone. A second, independent function words an errno for a message in German or English;
 * neither keeps state.
 */
#include "platform/posix_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

HostError hostError(int err, HostOp op) {
  // A read-only disk is critical only to these three: EROFS gives code 0 for create but plain
  // access denied for openFile, and EIO gives 10 or 11 by the same flag.
  const bool writing = op == HostOp::create || op == HostOp::remove || op == HostOp::write;
  switch (err) {
    case ENOENT:
      return {op == HostOp::openFile || op == HostOp::remove ? dosFileNotFound : dosPathNotFound, -1};
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {dosPathNotFound, -1};
    case EEXIST:
      return {dosAccessDenied, -1};
    case EACCES:
    case EPERM:
    case ENOTEMPTY:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EINVAL:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EMLINK:
      return {dosAccessDenied, -1};
    case EMFILE:
    case ENFILE:
      return {dosTooManyOpenFiles, -1};
    case ENOMEM:
      return {dosOutOfMemory, -1};
    case EXDEV:
      return {dosNotSameDevice, -1};
    case EBADF:
      return {dosInvalidHandle, -1};
    case EROFS:
      return writing ? HostError{dosCriticalFail, 0} : HostError{dosAccessDenied, -1};
    case EIO:
      return {dosCriticalFail, writing ? 10 : 11};
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
      return {dosCriticalFail, 2};
    default:
      return {dosAccessDenied, -1};
  }
}

const char* hostErrorText(int err, bool english) {
  switch (err) {
    case ENOSPC:
      return english ? "disk full" : "Datentr\xC3\xA4ger voll";
    case EDQUOT:
      return english ? "disk quota exceeded" : "Speicherkontingent ersch\xC3\xB6pft";
    case EROFS:
      return english ? "read-only file system" : "Datentr\xC3\xA4ger schreibgesch\xC3\xBCtzt";
    case EACCES:
    case EPERM:
      return english ? "no write permission" : "keine Schreibberechtigung";
    case EIO:
      return english ? "input/output error" : "Ein-/Ausgabefehler";
    case ENOENT:
      return english ? "no such file or directory" : "Datei oder Verzeichnis nicht vorhanden";
    case EPIPE:
      return english ? "broken pipe" : "Pipe ohne Leser";
    case EBADF:
      // The literal is split because a hex escape takes in each hex digit that follows, and the f
      // of ffnet is one.
      return english ? "not open"
                     : "nicht ge\xC3\xB6"
                       "ffnet";
    case ENOTDIR:
      return english ? "a part of the path is no directory" : "ein Teil des Pfads ist kein Verzeichnis";
    default:
      // strerror follows the locale, not `english`, and a later call may overwrite its text.
      return std::strerror(err);
  }
}
