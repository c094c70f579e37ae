// The drive map of the POSIX platform: which letters are drives, the host
// directory behind each, and their volume labels, read from DOSDRIVES and
// DOSLABELS (format in doc/drives.md). Pure text work; the directories are
// not looked at here.
#pragma once

#include <string>
#include <vector>

struct DriveMap {
  bool mapped[26] = {};
  std::string root[26];   // absolute host path without empty or "." names (withoutEmptyNames)
  std::string label[26];  // upper case, at most 11 characters; empty = none
  // No valid DOSDRIVES entry: drive C is the home directory, and tree files
  // go to the user's state directory instead of into it.
  bool homeOnly = false;
};

// An absolute path without its empty and "." names ("/home/ann//x/./" is
// "/home/ann/x"), as drive roots are kept, so that paths below them compare
// with them name by name.
std::string withoutEmptyNames(const std::string& path);

// Builds the map from the two variables' values (nullptr = unset) and HOME
// (nullptr = unset). Every malformed entry is skipped and adds one line
// (without newline) to `complaints`, control bytes of the entry escaped. Without any valid DOSDRIVES entry the
// map is the default, C = HOME (or "/").
DriveMap parseDriveMap(const char* drives, const char* labels, const char* home, std::vector<std::string>* complaints);
