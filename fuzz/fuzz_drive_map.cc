// The DOSDRIVES and DOSLABELS parser: any values of the two variables and of
// HOME give a map of absolute roots (no trailing "/" but for "/" itself),
// labels of 1 to 11 printable upper-case characters, and at least one drive.
// Input: DOSDRIVES, NUL, DOSLABELS, NUL, HOME (a missing part is unset).
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/posix_drive_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::vector<std::string> parts = splitInput(data, size, 3);
  const char* text[3] = {};
  for (size_t i = 0; i < parts.size(); ++i) text[i] = parts[i].c_str();
  std::vector<std::string> complaints;
  DriveMap map = parseDriveMap(text[0], text[1], text[2], &complaints);
  int drives = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = map.root[d];
    if (map.mapped[d]) {
      ++drives;
      fuzzCheck(!root.empty() && root[0] == '/', "root is absolute", root);
      fuzzCheck(root == "/" || root.back() != '/', "root has no trailing slash", root);
    } else {
      fuzzCheck(root.empty(), "an unmapped drive has no root", root);
    }
    const std::string& label = map.label[d];
    fuzzCheck(label.size() <= 11, "label length", label);
    for (unsigned char c : label)
      fuzzCheck(c >= 0x20 && c < 0x7F && !(c >= 'a' && c <= 'z'), "label characters", label);
  }
  fuzzCheck(drives >= 1, "at least one drive");
  return 0;
}
