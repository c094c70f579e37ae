/*
 * Ranks files by edit distance and keeps the closest ones. prepare turns the walker's mask into a
 * key and allocates a reusable table; record then measures the current file's name against that
 * key and inserts a hit into a sorted list, dropping the last one when the list grows past its
 * limit. create comes first and destroy last, as the context owns both the list and the table.
 */
#include "finder/fuzzy_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "finder/file_walker.h"
#include "platform/dos_names.h"

const uint16_t insertCost = 1;
const uint16_t deleteCost = 4;
const uint16_t substituteCost = 3;

namespace {

constexpr uint32_t kMaxCells = 0x7FF0;

// Saturates because a wrapped sum would rank a very bad match as a good one: 20,000 deletions at 4
// make 80,000, which would wrap to 14,464.
uint16_t add(uint16_t a, uint16_t b) {
  uint32_t sum = uint32_t{a} + b;
  return sum > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(sum);
}

}  // namespace

uint16_t fuzzyDistance(const char* key, const char* name, uint16_t* work, uint32_t workCells) {
  uint32_t n = static_cast<uint32_t>(std::strlen(key));
  uint32_t m = static_cast<uint32_t>(std::strlen(name));
  // Sizes beyond 32 bits cannot occur for texts that fit in memory twice over
  // the limit; anything at or above the limit is refused before multiplying.
  if (n >= kMaxCells || m >= kMaxCells) return kNoDistance;
  uint32_t cells = (n + 1) * (m + 1);
  if (cells >= kMaxCells) return kNoDistance;
  uint16_t* table = work;
  bool own = !work || cells > workCells;
  if (own) {
    table = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * cells));
    if (!table) return kNoDistance;
  }
  uint32_t width = m + 1;
  table[0] = 0;
  // The borders come first, as the inner loop reads the cells to the left and above. Row 0 builds
  // a name prefix from nothing, column 0 drops a key prefix.
  for (uint32_t j = 1; j <= m; ++j) table[j] = add(table[j - 1], insertCost);
  for (uint32_t i = 1; i <= n; ++i) table[i * width] = add(table[(i - 1) * width], deleteCost);
  for (uint32_t i = 1; i <= n; ++i) {
    char k = key[i - 1];
    uint16_t* row = table + i * width;
    const uint16_t* up = row - width;
    for (uint32_t j = 1; j <= m; ++j) {
      // For "RXADME" against "README" the X costs one substitution, 3, where an insertion plus a
      // deletion would cost 5.
      uint16_t diagonal = k == name[j - 1] ? up[j - 1] : add(up[j - 1], substituteCost);
      uint16_t left = add(row[j - 1], insertCost);
      uint16_t above = add(up[j], deleteCost);
      uint16_t best = diagonal < left ? diagonal : left;
      row[j] = above < best ? above : best;
    }
  }
  uint16_t result = table[n * width + m];
  if (own) std::free(table);
  return result;
}

int compareHitDistance(const void* a, const void* b, const BlockArray*) {
  uint16_t x = static_cast<const FuzzyHit*>(a)->distance;
  uint16_t y = static_cast<const FuzzyHit*>(b)->distance;
  return x < y ? -1 : x > y ? 1 : 0;
}

void makeSearchKey(const char* mask, char* key) {
  int length = 0;
  // Wildcards use up the scan limit but not the key length, which stops at 31 and so leaves the
  // last byte for the terminator.
  for (int i = 0; mask[i] && i < 1000 && length < FuzzyContext::kMaxKey; ++i) {
    char c = mask[i];
    if (c == '*' || c == '?') continue;
    key[length++] = dosUpper(c);
  }
  key[length] = '\0';
}

FuzzyContext* FuzzyContext::create() {
  auto* context = static_cast<FuzzyContext*>(std::calloc(1, sizeof(FuzzyContext)));
  if (!context) return nullptr;
  context->hits = BlockArray::create(sizeof(FuzzyHit));
  if (!context->hits) {
    std::free(context);
    return nullptr;
  }
  context->hits->compare = compareHitDistance;
  return context;
}

void FuzzyContext::destroy(FuzzyContext* context) {
  if (!context) return;
  context->releaseWorkArea();
  BlockArray::destroy(context->hits);
  std::free(context);
}

void FuzzyContext::prepare(FileWalker* walker, int16_t count) {
  makeSearchKey(walker->fileMask, key);
  releaseWorkArea();
  // Key ".TXT" gets 6 x 16 = 96 cells; a 12-character name needs 5 x 13 = 65 of them.
  uint32_t cells = static_cast<uint32_t>(std::strlen(key) + 2) * 16;
  workArea = static_cast<uint16_t*>(std::malloc(cells * sizeof(uint16_t)));
  workCells = workArea ? cells : 0;
  hits->compare = compareHitDistance;
  // One place stays free because record inserts before it removes.
  uint32_t room = hits->capacity() - 1;
  uint16_t wanted = static_cast<uint16_t>(count);
  maxHits = wanted > room ? static_cast<uint16_t>(room) : wanted;
  walker->callbackArgument = this;
}

void FuzzyContext::record(FileWalker& walker, bool withLength) {
  const FindRecord* file = walker.current();
  FuzzyHit hit;
  hit.distance = fuzzyDistance(key, file->name, workArea, workCells);
  if (withLength) {
    // The new hit goes before every hit of its distance, so it is the one
    // removed again only when the list is full and every hit is closer.
    uint16_t n = hits->count;
    // With a limit of 2 and hits at 1 and 4, a new 4 pushes out the older 4 and needs its length;
    // a new 5 falls out at once.
    bool dropsAtOnce =
        n >= maxHits &&
        (n == 0 || static_cast<const FuzzyHit*>(hits->element(static_cast<uint16_t>(n - 1)))->distance < hit.distance);
    if (!dropsAtOnce) walker.completeCurrent();
  }
  hit.fileLength = file->size;
  std::snprintf(hit.fullName, sizeof hit.fullName, "%s%s", walker.currentPath(), file->name);
  hits->insertSorted(&hit);
  if (hits->count > maxHits) hits->removeLast();
}

void FuzzyContext::releaseWorkArea() {
  std::free(workArea);
  // Cleared so that a later release, from prepare or destroy, does not free the block twice.
  workArea = nullptr;
  workCells = 0;
}
