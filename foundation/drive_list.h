// The existing drive letters and a drive's volume label.
//
// Both answers live in static buffers owned by this module (27 and 14 bytes)
// that the next call of the same function overwrites; callers copy what they
// keep. Both go through platform() and need it installed.
#pragma once

// The letters of the existing drives in ascending order, upper case, e.g.
// "ACD" (at most 26 letters). Found by selecting every drive in turn and
// reading the current drive back, which touches no disk; the current drive is
// the same afterwards.
const char* listDrives();

// The volume label of drive `letter` (upper case expected) exactly as the
// platform's label search returns it (at most 13 characters; a label over
// eight characters may carry a dot after the eighth), or nullptr when the
// drive has no label or cannot be searched.
const char* volumeLabel(char letter);
