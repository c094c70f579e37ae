/*
 * Turns the texts of DOSDRIVES and DOSLABELS into a DriveMap without touching the file system.
 * Both go through the same splitter and letter check, drives first, then the default if no drive
 * was accepted, then labels. A bad entry costs only itself: it is reported and skipped, and the
 * first valid entry for a letter wins.
 */
#include "platform/posix_drive_map.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace {

// Splits "L=VALUE;..." and hands each non-empty entry to `take`.
template <typename Take>
void forEachEntry(const char* text, Take take) {
  std::string_view rest = text ? text : "";
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    // The last entry has no ';' after it; emptying `rest` then ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!entry.empty()) take(entry);
  }
}

// The drive index of "L=" at the start of `entry`, or -1.
int letterOf(std::string_view entry) {
  if (entry.size() < 2 || entry[1] != '=') return -1;
  char c = dosUpper(entry[0]);
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

}  // namespace

// Each kept name is written with a slash before it, so the result is absolute and has no trailing
// slash: "/srv/data/" gives "/srv/data", and "/" gives "/". A ".." is kept like any other name.
std::string withoutEmptyNames(const std::string& path) {
  std::string out;
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && path.compare(at, end - at, ".") != 0) {
      out.push_back('/');
      out.append(path, at, end - at);
    }
    at = end + 1;
  }
  return out.empty() ? "/" : out;
}

DriveMap parseDriveMap(const char* drives, const char* labels, const char* home, std::vector<std::string>* complaints) {
  DriveMap map;
  auto complain = [&](const char* variable, std::string_view entry, const char* why) {
    if (complaints)
      complaints->push_back(std::string(variable) + ": skipped \"" + escapeControls(entry, false) + "\": " + why);
  };
  bool any = false;
  forEachEntry(drives, [&](std::string_view entry) {
    int d = letterOf(entry);
    if (d < 0) {
      complain("DOSDRIVES", entry, entry.find('=') == std::string_view::npos ? "no '='" : "not a drive letter A-Z");
      return;
    }
    std::string_view dir = entry.substr(2);
    std::string root;
    if (dir == "~" || dir.substr(0, 2) == "~/") {
      if (!home || home[0] != '/') {
        complain("DOSDRIVES", entry, "HOME is not set");
        return;
      }
      // For "~/work" two characters are dropped, for a bare "~" only one, since substr(2) on a
      // single character would throw.
      root = std::string(home) + "/" + std::string(dir.substr(dir.size() > 1 ? 2 : 1));
    } else if (!dir.empty() && dir[0] == '/') {
      root = std::string(dir);
    } else {
      complain("DOSDRIVES", entry, "not an absolute directory");
      return;
    }
    // Tested only after the directory is accepted, so a malformed entry does not take the letter:
    // "C=rel;C=/c" maps C to /c with one complaint.
    if (map.mapped[d]) {
      complain("DOSDRIVES", entry, "drive given twice");
      return;
    }
    map.mapped[d] = true;
    map.root[d] = withoutEmptyNames(root);
    any = true;
  });
  if (!any) {
    map.homeOnly = true;
    map.mapped[2] = true;
    map.root[2] = withoutEmptyNames(home && home[0] == '/' ? home : "/");
  }
  bool labelled[26] = {};
  forEachEntry(labels, [&](std::string_view entry) {
    int d = letterOf(entry);
    if (d < 0) {
      complain("DOSLABELS", entry, entry.find('=') == std::string_view::npos ? "no '='" : "not a drive letter A-Z");
      return;
    }
    std::string_view text = entry.substr(2);
    if (text.empty() || text.size() > 11) {
      complain("DOSLABELS", entry, "a label has 1 to 11 characters");
      return;
    }
    std::string label;
    for (unsigned char c : text) {
      if (c < 0x20 || c >= 0x7F || c == '/' || c == '\\') {
        complain("DOSLABELS", entry, "a label has printable ASCII characters only");
        return;
      }
      label += dosUpper(static_cast<char>(c));
    }
    // Labels have their own record of letters and are not checked against the mapped drives: a
    // label for an unmapped letter is stored without complaint.
    if (labelled[d]) {
      complain("DOSLABELS", entry, "drive given twice");
      return;
    }
    labelled[d] = true;
    map.label[d] = label;
  });
  return map;
}
