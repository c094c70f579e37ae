/*
 * Finds drives and volume labels by querying the installed platform, returning each answer in a
 * static buffer.
 */
#include "foundation/drive_list.h"

#include "platform/platform.h"

const char* listDrives() {
  static char letters[27];
  Platform& p = platform();
  int remembered = p.currentDrive();
  int n = 0;
  for (int drive = 1; drive <= 26; ++drive) {
    p.selectDrive(drive);
    // A drive counts as existing only if selecting it took effect; 64 + 1 is 'A'.
    if (p.currentDrive() == drive) letters[n++] = static_cast<char>(64 + drive);
  }
  letters[n] = '\0';
  p.selectDrive(remembered);
  return letters;
}

const char* volumeLabel(char letter) {
  static char label[14];
  char pattern[] = "A:\\*.*";
  pattern[0] = letter;
  FindData data;
  if (platform().findFirst(pattern, attrVolumeLabel, &data, FindDetail::typesOnly) != 0) return nullptr;
  // The platform may hold the search open; one entry is all this needs.
  platform().findClose(&data);
  int n = 0;
  // Stops at 13 characters, leaving the last of the 14 bytes for the zero.
  while (n < 13 && data.name[n]) {
    label[n] = data.name[n];
    ++n;
  }
  label[n] = '\0';
  return label;
}
