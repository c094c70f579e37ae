#include "platform/terminal_keys.h"

namespace {

// How long the rest of a key's bytes may take: the first unit after ESC
// decides between Esc alone and a sequence, so it must come at once; a
// sequence that has begun is known to be incomplete and may be slower (a
// remote link splitting it).
constexpr int kFirstMs = 50;
constexpr int kRestMs = 200;
constexpr int kMaxLength = 32;  // units a sequence may have before it counts as broken

enum Key { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel };
// Scan codes plain, with Ctrl, with Alt (Shift gives the plain code).
const uint8_t kCursor[][3] = {{0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
                              {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
                              {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
constexpr int kShift = 2, kCtrl = 5, kCtrlShift = 6;

uint16_t scan(int code) { return static_cast<uint16_t>(code << 8); }

uint16_t cursorKey(Key key, int modifier) {
  int m = modifier - 1;
  return scan(kCursor[key][(m & 4) ? 1 : (m & 2) ? 2 : 0]);
}

// Function key 1-12 with an xterm modifier.
uint16_t functionKey(int fn, int modifier) {
  int m = modifier - 1;
  int row = (m & 4) ? 2 : (m & 2) ? 3 : (m & 1) ? 1 : 0;  // plain, shift, ctrl, alt
  if (fn <= 10) return scan((row == 0 ? 0x3B : row == 1 ? 0x54 : row == 2 ? 0x5E : 0x68) + fn - 1);
  return scan(0x85 + row * 2 + (fn - 11));
}

// The VT220 "ESC [ code ~" keys.
uint16_t tildeKey(int code, int modifier) {
  switch (code) {
    case 1:  // Find on a VT220; Home in tmux, screen, PuTTY, the Linux console
    case 7:  // rxvt
      return cursorKey(kHome, modifier);
    case 2:
      return cursorKey(kIns, modifier);
    case 3:
      return cursorKey(kDel, modifier);
    case 4:  // Select on a VT220; End elsewhere
    case 8:  // rxvt
      return cursorKey(kEnd, modifier);
    case 5:
      return cursorKey(kPgUp, modifier);
    case 6:
      return cursorKey(kPgDn, modifier);
  }
  if (code >= 11 && code <= 15) return functionKey(code - 10, modifier);  // F1-F5
  if (code >= 17 && code <= 21) return functionKey(code - 11, modifier);  // F6-F10
  if (code == 23 || code == 24) return functionKey(code - 12, modifier);  // F11, F12
  return 0;
}

uint16_t letterKey(char introducer, char final, int modifier) {
  switch (final) {
    case 'A':
      return cursorKey(kUp, modifier);
    case 'B':
      return cursorKey(kDown, modifier);
    case 'C':
      return cursorKey(kRight, modifier);
    case 'D':
      return cursorKey(kLeft, modifier);
    case 'H':
      return cursorKey(kHome, modifier);
    case 'F':
      return cursorKey(kEnd, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(final - 'P' + 1, modifier);
    case 'Z':
      return introducer == '[' ? 0x0F00 : 0;  // Shift-Tab
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: SS3 with Ctrl, CSI with Shift
    static const Key arrows[] = {kUp, kDown, kRight, kLeft};
    return cursorKey(arrows[final - 'a'], introducer == 'O' ? kCtrl : kShift);
  }
  if (introducer == 'O') {  // the numeric keypad in application mode
    if (final == 'M') return 0x1C0D;
    if (final == 'X') return '=';
    if (final >= 'j' && final <= 'y') return static_cast<uint16_t>("*+,-./0123456789"[final - 'j']);
  }
  return 0;
}

// The byte classes of ECMA-48 control sequences.
bool parameterByte(int u) { return u >= 0x30 && u <= 0x3F; }
bool intermediateByte(int u) { return u >= 0x20 && u <= 0x2F; }
bool finalByte(int u) { return u >= 0x40 && u <= 0x7E; }

}  // namespace

uint16_t keyOfSequence(char introducer, const char* params, int paramLength, char final) {
  if (introducer == 0) return final >= 'A' && final <= 'E' ? functionKey(final - 'A' + 1, 1) : 0;
  // Numbers separated by ';'; anything else among the parameters (a private
  // marker, ':' sub-parameters) makes a sequence that is no key.
  int numbers[2] = {0, 0};
  int count = paramLength > 0 ? 1 : 0;
  for (int i = 0; i < paramLength; ++i) {
    char c = params[i];
    if (c == ';') {
      if (++count > 2) return 0;
    } else if (c >= '0' && c <= '9') {
      int& n = numbers[count - 1];
      if (n < 1000) n = n * 10 + (c - '0');
    } else {
      return 0;
    }
  }
  if (introducer == '[' && (final == '~' || final == '^' || final == '$' || final == '@')) {
    int modifier = count == 2 ? numbers[1] : 1;
    if (final == '^') modifier = kCtrl;  // rxvt's modified forms
    if (final == '$') modifier = kShift;
    if (final == '@') modifier = kCtrlShift;
    return count >= 1 ? tildeKey(numbers[0], modifier < 1 ? 1 : modifier) : 0;
  }
  // "ESC [ 1 ; 5 A": the code is 1, the modifier second; old forms send the
  // modifier alone ("ESC O 5 P").
  int modifier = count == 2 ? numbers[1] : count == 1 ? numbers[0] : 1;
  if (count == 2 && numbers[0] > 1) return 0;
  return letterKey(introducer, final, modifier < 1 ? 1 : modifier);
}

EscapeResult readEscape(KeySource& in) {
  int u = in.next(kFirstMs);
  if (u < 0) return {EscapeResult::escape, 0x011B, 0};
  if (u != '[' && u != 'O') return {EscapeResult::altKey, 0, u};
  char introducer = static_cast<char>(u);
  int first = in.next(kRestMs);
  if (first < 0) return {EscapeResult::altKey, 0, u};  // Alt-[ or Alt-O typed
  if (introducer == '[' && first == '[') {             // the Linux console's F1-F5
    int f = in.next(kRestMs);
    uint16_t key = f >= 0 && finalByte(f) ? keyOfSequence(0, "", 0, static_cast<char>(f)) : 0;
    return key ? EscapeResult{EscapeResult::mapped, key, 0} : EscapeResult{EscapeResult::none, 0, 0};
  }
  char params[kMaxLength];
  int length = 0;
  bool intermediates = false;
  for (int c = first, units = 0;; c = in.next(kRestMs), ++units) {
    if (c < 0 || units >= kMaxLength) return {EscapeResult::none, 0, 0};
    if (parameterByte(c) && !intermediates) {
      params[length++] = static_cast<char>(c);
    } else if (intermediateByte(c)) {
      intermediates = true;
    } else if (finalByte(c)) {
      if (intermediates) return {EscapeResult::none, 0, 0};
      if (introducer == '[' && c == '~' && length == 3 && params[0] == '2' && params[1] == '0' &&
          (params[2] == '0' || params[2] == '1'))
        return {params[2] == '0' ? EscapeResult::pasteStart : EscapeResult::pasteEnd, 0, 0};
      uint16_t key = keyOfSequence(introducer, params, length, static_cast<char>(c));
      return key ? EscapeResult{EscapeResult::mapped, key, 0} : EscapeResult{EscapeResult::none, 0, 0};
    } else {
      return {EscapeResult::none, 0, 0};  // a control byte or a character: broken
    }
  }
}

void skipSequenceRest(KeySource& in) {
  for (int units = 0; units < kMaxLength; ++units) {
    int c = in.next(kRestMs);
    if (c < 0 || !(parameterByte(c) || intermediateByte(c))) return;
  }
}

void skipPaste(KeySource& in, int idleMs) {
  for (;;) {
    int u = in.next(idleMs);
    if (u < 0) return;
    if (u != 0x1B) continue;
    EscapeResult r = readEscape(in);
    while (r.kind == EscapeResult::altKey && r.unit == 0x1B) r = readEscape(in);  // an Esc just before the end
    if (r.kind == EscapeResult::pasteEnd) return;
  }
}
