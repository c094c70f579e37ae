/*
 * Gathers matching directory names from the trees of the drives that can be selected into one
 * growing array, then sorts and prints them. Names are copied out, so the list does not depend on
 * a tree staying loaded.
 */
#include "app/completion.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app_state.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"

namespace {

constexpr size_t kName = sizeof(DirNode::name);

// The matching names of all drives, grown without throwing; an allocation
// that fails keeps what was collected.
struct Names {
  char (*items)[kName] = nullptr;
  size_t count = 0, capacity = 0;

  ~Names() { delete[] items; }
  void add(const char* name) {
    if (count == capacity) {
      size_t more = capacity ? capacity * 2 : 256;
      auto* grown = new (std::nothrow) char[more][kName];
      if (!grown) return;
      if (count) std::memcpy(grown, items, count * kName);
      delete[] items;
      items = grown;
      capacity = more;
    }
    // Copies the whole field, so name must point to kName readable bytes, not to a shorter string.
    std::memcpy(items[count++], name, kName);
  }
};

int compareNames(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

}  // namespace

void printCompletions(AppState* app, const char* word) {
  char prefix[kName];
  size_t length = 0;
  for (; word[length]; ++length) {
    if (length == kName - 1) return;  // longer than any name
    char c = word[length];
    prefix[length] = dosUpper(c);
  }
  Names names;
  const char* letters = app->enabledDrives();
  char copy[AppState::kSlots + 1];
  std::strcpy(copy, letters);
  for (const char* l = copy; *l; ++l) {
    if (!app->selectDrive(*l, false)) continue;
    DirTree* tree = app->tree;
    for (int32_t i = 1; i < tree->count(); ++i) {
      const char* name = tree->node(i)->name;
      // An empty word gives length 0 and matches every name; prefix has no terminator, so length
      // must bound the comparison.
      if (std::strncmp(name, prefix, length) == 0) names.add(name);
    }
  }
  // Equal names become neighbours, which the duplicate check below needs: B, A, B sorts to A, B, B
  // and prints A, B.
  if (names.count > 1) std::qsort(names.items, names.count, kName, compareNames);
  Platform& p = platform();
  for (size_t i = 0; i < names.count; ++i) {
    if (i > 0 && std::strcmp(names.items[i], names.items[i - 1]) == 0) continue;
    p.writeOutput(names.items[i]);
    p.writeOutput("\n");
  }
  p.flushOutput();
}
