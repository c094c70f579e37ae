// messageBox: the browser's modal question and message dialog.
//
// A box centred on the screen with lines of text and a bar of buttons below
// them; Left and Right move the selection (wrapping around), Enter answers,
// Esc cancels. Texts are CP437; lines and buttons are separated by "|" or
// "\n", a run of separators counting as one (a blank line is a line of one
// blank). Buttons carry their own blanks (" ok ").
//
// A box larger than the screen is cut to it: the text is cut at the screen's
// edges, the button bar stays on the screen and scrolls sideways so that the
// selected button shows.
#pragma once

#include <cstddef>
#include <cstdint>

// Hot-key modes: a letter typed in the box ...
enum : int {
  hotNone = 0,     // ... does nothing
  hotSelect = 1,   // ... selects the first button starting with it
  hotConfirm = 2,  // ... selects that button and answers with it
};

// The index of the button chosen (0 = first), or -1 after Esc or when the box
// could not be shown. `message` and `buttons` may be nullptr. At most 30
// buttons are used; a default beyond the last selects the last.
int messageBox(const char* message, const char* buttons, int defaultButton, uint8_t frameAttr, uint8_t buttonAttr,
               uint8_t selectedAttr, int hotMode);

// As messageBox, for a message of host text (platform/host_text.h: UTF-8 as
// a rule, any bytes), as the host view quotes names and paths: its lines are
// separated by "\n" alone, since a name may hold "|", and each is as wide
// as its cells (a wide character two, a control byte the four of "\xHH").
// The buttons are CP437 text as in messageBox.
int hostMessageBox(const char* message, const char* buttons, int defaultButton, uint8_t frameAttr, uint8_t buttonAttr,
                   uint8_t selectedAttr, int hotMode);

// The host view's texts: `cp437` (a CP437 message, lines separated by "|"
// or "\n") as host text into `out` of `size` bytes, its separators as "\n";
// false (out cut, ending where a character ends) when it does not fit.
bool hostMessageText(const char* cp437, char* out, size_t size);
// Appends `name` (host text) to the host text in `out` as one line part:
// a line feed in it is written as the four characters "\x0A", as it shows
// anyway, so that it starts no line; and a name wider than `cells` keeps
// its end, after "…", in `cells` cells. False when it does not fit `size`.
bool appendHostName(char* out, size_t size, const char* name, int cells);
