#include "walk/empty_dirs.h"

#include <cstdlib>

namespace {

constexpr size_t kFirstCapacity = 1024;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// A key of 0 marks an empty slot.
uint64_t stored(uint64_t key) { return key ? key : 1; }

// The keys are FNV sums of names: mixed once more, their low bits spread
// over the table.
size_t slotOf(uint64_t key, size_t capacity) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return static_cast<size_t>(key) & (capacity - 1);
}

bool place(uint64_t* slots, size_t capacity, uint64_t key) {
  for (size_t i = slotOf(key, capacity);; i = (i + 1) & (capacity - 1)) {
    if (slots[i] == key) return false;
    if (slots[i] == 0) {
      slots[i] = key;
      return true;
    }
  }
}

}  // namespace

EmptyDirs* EmptyDirs::create() {
  auto* set = static_cast<EmptyDirs*>(std::calloc(1, sizeof(EmptyDirs)));
  if (!set) return nullptr;
  set->slots = static_cast<uint64_t*>(std::calloc(kFirstCapacity, sizeof(uint64_t)));
  if (!set->slots) {
    std::free(set);
    return nullptr;
  }
  set->capacity = kFirstCapacity;
  return set;
}

void EmptyDirs::destroy(EmptyDirs* set) {
  if (!set) return;
  std::free(set->slots);
  std::free(set);
}

bool EmptyDirs::add(uint64_t key) {
  key = stored(key);
  if ((used + 1) * 2 > capacity) {
    // At most half full: a lookup of a key that is not there ends soon.
    size_t grown = capacity * 2;
    auto* more = static_cast<uint64_t*>(std::calloc(grown, sizeof(uint64_t)));
    if (!more) return false;
    for (size_t i = 0; i < capacity; ++i)
      if (slots[i]) place(more, grown, slots[i]);
    std::free(slots);
    slots = more;
    capacity = grown;
  }
  if (place(slots, capacity, key)) ++used;
  return true;
}

bool EmptyDirs::has(uint64_t key) const {
  key = stored(key);
  for (size_t i = slotOf(key, capacity);; i = (i + 1) & (capacity - 1)) {
    if (slots[i] == key) return true;
    if (slots[i] == 0) return false;
  }
}

uint64_t EmptyDirs::keyOfDrive(int drive) {
  return (0xCBF29CE484222325ull ^ static_cast<uint64_t>(drive & 0xFF)) * kFnvPrime;
}

uint64_t EmptyDirs::keyOf(uint64_t parent, const char* name) {
  uint64_t h = parent;
  for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * kFnvPrime;
  return (h ^ '\\') * kFnvPrime;  // the separator: A\BC is not AB\C
}
