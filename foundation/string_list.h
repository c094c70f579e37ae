// StringList: a fixed number of numbered slots of short byte strings, packed
// one after the other in one growable storage area, with a separate array of
// per-slot lengths. Each slot occupies its length rounded up to an even number
// of bytes; slot i starts at the sum of the spaces of the slots before it.
// Storage starts at 32 bytes, grows in steps of 32 and never shrinks.
#pragma once

#include <cstdint>

struct StringList {
  char* text;         // the packed storage
  uint16_t capacity;  // bytes allocated for text
  uint8_t* lengths;   // `slots` length bytes; 0 = empty slot
  uint16_t slots;     // fixed at creation

  // nullptr when memory runs out (nothing then stays allocated).
  static StringList* create(uint16_t slots);
  static void destroy(StringList* list);  // nullptr is ignored

  // Every slot becomes empty; storage and capacity stay.
  void clearAll();
  // Slots i and above become empty (the bytes of slots below i stay where
  // they are); storage and capacity stay.
  void clearFrom(uint16_t i);
  // Address of slot i's text; valid until the next set or clear. An empty
  // slot has no bytes of its own: its address is where the next text begins.
  // i >= slots gives the end of the used bytes.
  char* at(uint16_t i);
  // Stores n bytes from source (or leaves whatever lies there when source is
  // nullptr) in slot i. Fails (0) for i >= slots, n >= 254, or when the
  // storage cannot grow (would reach 65,503 bytes, or allocation fails); the
  // list is then unchanged. 1 on success. The source may be a slot of this
  // list itself. A new text that takes the slot's old space moves no other
  // slot and never allocates.
  int set(uint16_t i, const void* source, uint16_t n);
  // set(i, nullptr, 0).
  int clear(uint16_t i);
  // Sum of the spaces of the slots before i (i above slots counts as slots).
  uint16_t startOf(uint16_t i) const;
  // The bytes slot i occupies: its length rounded up to an even count, so
  // slot i + 1 starts at startOf(i) + spaceOf(i). 0 for i >= slots.
  uint16_t spaceOf(uint16_t i) const { return i < slots ? static_cast<uint8_t>((lengths[i] + 1) & ~1) : 0; }
};
