/*
 * Packs short byte strings back to back and stores no offsets: a slot is found by adding up the
 * rounded lengths before it, so a lookup costs time in proportion to its index. Emptying slots in
 * bulk therefore only zeroes lengths. Text goes in through set, which shifts the later slots when
 * a slot's space changes, after moving everything to a larger block if needed.
 */
#include "foundation/string_list.h"

#include <cstdlib>
#include <cstring>

namespace {

// A slot's bytes rounded up to an even count, in 8 bits as stored.
uint16_t space(uint8_t n) { return static_cast<uint8_t>((n + 1) & ~1); }

constexpr uint16_t kStep = 32;
constexpr uint32_t kCapacityLimit = 65503;

}  // namespace

StringList* StringList::create(uint16_t slots) {
  auto* list = static_cast<StringList*>(std::malloc(sizeof(StringList)));
  if (!list) return nullptr;
  list->slots = slots;
  list->capacity = kStep;
  list->lengths = static_cast<uint8_t*>(std::calloc(slots ? slots : 1, 1));
  list->text = static_cast<char*>(std::malloc(kStep));
  if (!list->lengths || !list->text) {
    // Both pointers are already assigned, so destroy can free whichever allocation succeeded; free
    // ignores the null one.
    destroy(list);
    return nullptr;
  }
  return list;
}

void StringList::destroy(StringList* list) {
  if (!list) return;
  std::free(list->text);
  std::free(list->lengths);
  std::free(list);
}

void StringList::clearAll() { std::memset(lengths, 0, slots); }

void StringList::clearFrom(uint16_t i) {
  if (i < slots) std::memset(lengths + i, 0, slots - i);
}

uint16_t StringList::startOf(uint16_t i) const {
  if (i > slots) i = slots;
  uint16_t start = 0;
  for (uint16_t k = 0; k < i; ++k) start = static_cast<uint16_t>(start + space(lengths[k]));
  return start;
}

char* StringList::at(uint16_t i) { return text + startOf(i); }

int StringList::set(uint16_t i, const void* source, uint16_t n) {
  // 253 bytes round up to 254, but 255 would round to 256, which wraps to 0 in 8 bits.
  if (i >= slots || n >= 254) return 0;
  const uint16_t newSpace = space(static_cast<uint8_t>(n));
  const uint16_t oldSpace = space(lengths[i]);
  const uint16_t start = startOf(i);
  if (newSpace != oldSpace) {
    // The source may lie in this list's own storage, which moves below.
    char copy[254];
    if (source && static_cast<const char*>(source) >= text && static_cast<const char*>(source) < text + capacity) {
      std::memcpy(copy, source, n);
      source = copy;
    }
    uint16_t used = start;
    for (uint16_t k = i; k < slots; ++k) used = static_cast<uint16_t>(used + space(lengths[k]));
    // With 30 bytes used, putting 30 into an empty slot needs 60, so a capacity of 32 grows to 64.
    const uint32_t need = uint32_t{used} + newSpace - oldSpace;
    if (newSpace > oldSpace && need > capacity) {
      uint32_t grown = capacity;
      while (grown < need) grown += kStep;
      // Tested before anything is modified, so refusal leaves the list intact. The largest
      // capacity reached is 65472, which fits 16 bits.
      if (grown >= kCapacityLimit) return 0;
      char* bigger = static_cast<char*>(std::malloc(grown));
      if (!bigger) return 0;
      std::memcpy(bigger, text, capacity);
      std::free(text);
      text = bigger;
      capacity = static_cast<uint16_t>(grown);
    }
    // Shifts the tail before the new text overwrites it: with spaces 4, 4, 6, growing slot 0 to 8
    // moves 10 bytes from offset 4 to 8.
    std::memmove(text + start + newSpace, text + start + oldSpace, used - start - oldSpace);
    lengths[i] = static_cast<uint8_t>(n);
    if (source) std::memcpy(text + start, source, n);
    return 1;
  }
  // Same space: nothing else moves, so a source inside the storage is still
  // where it was (and may overlap the slot).
  lengths[i] = static_cast<uint8_t>(n);
  if (source) std::memmove(text + start, source, n);
  return 1;
}

int StringList::clear(uint16_t i) { return set(i, nullptr, 0); }
