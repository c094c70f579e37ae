// The POSIX platform: host directories seen as DOS drives (see the README's
// "Drives on Linux" section for what users see).
#pragma once

#include <memory>

#include "platform/platform.h"

// Builds the drive map from DOSDRIVES and DOSLABELS of the process
// environment (malformed entries are skipped with one line on standard error)
// and sets the current drive and directories from the host working directory.
// The keyboard is put in raw mode only when standard input is a terminal and a
// key is first asked for; it is restored on every way out.
std::unique_ptr<Platform> makePosixPlatform();

struct DriveMap;
// The same from a drive map already built (tests, and callers that read the
// variables themselves).
std::unique_ptr<Platform> makePosixPlatformFrom(const DriveMap& map);
