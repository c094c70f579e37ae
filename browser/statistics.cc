#include "browser/statistics.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "browser/message_box.h"
#include "foundation/critical_error.h"
#include "foundation/wildcard.h"
#include "kit/kit_window.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/host_layout.h"
#include "walk/dir_walker.h"

namespace {

// Row 0 counts every file; a file counts in every other row one of whose
// patterns it matches (HELLO.COM is a program and, by "*.C*", a source).
const char* const kPatterns[DirectoryStatistics::kRows][7] = {
    {nullptr},
    {"*.EXE", "*.COM", "*.BAT", nullptr},
    {"*.TXT", "*.DOC", nullptr},
    {"*.BAK", "*.TMP", nullptr},
    {"*.C*", "*.H*", "*.PAS", "*.ASM", "*.TEX", nullptr},
    {"*.ARJ", "*.LHA", "*.ZIP", "*.ZOO", "*.PAK", "*.ARC", nullptr},
};

// Each padded to 30 characters.
const char* const kLabels[DirectoryStatistics::kRows] = {
    "*.*                           ", "BAT, COM, EXE                 ", "DOC, TXT                      ",
    "BAK, TMP                      ", "ASM, PAS, TEX, C*, H*,        ", "ARC, ARJ, LHA, PAK, ZIP, ZOO  ",
};

constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';

// Appends formatted text, never past the buffer; `length` counts what was
// really stored.
struct Text {
  char* out;
  size_t size;
  size_t length = 0;

  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length + 1 >= size) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out + length, size - length, format, args);
    va_end(args);
    if (n < 0) return;
    length += static_cast<size_t>(n);
    if (length >= size) length = size - 1;
  }
  void put(char c) {
    if (length + 1 >= size) return;
    out[length++] = c;
    out[length] = 0;
  }
};

unsigned long long kbytes(uint64_t bytes) { return static_cast<unsigned long long>(bytes / 1024); }

}  // namespace

int halfMonthOf(uint16_t dosDate) {
  int years = dosDate >> 9, month = (dosDate >> 5) & 0x0F, day = dosDate & 0x1F;
  return years * 24 + (month - 1) * 2 + (day >= 16 ? 1 : 0);
}

void DirectoryStatistics::clear(int todayIndex) {
  std::memset(this, 0, sizeof *this);
  today = todayIndex;
}

void DirectoryStatistics::addFile(const DirEntry& file) {
  uint64_t size = file.size;
  uint64_t allocated = size;
  if (clusterBytes != 0 && size != 0) allocated = ((size - 1) / clusterBytes + 1) * clusterBytes;
  for (int r = 0; r < kRows; ++r) {
    bool counts = r == 0;
    for (int p = 0; !counts && kPatterns[r][p]; ++p) counts = matchWildcard(file.name, kPatterns[r][p]);
    if (!counts) continue;
    rows[r].files += 1;
    rows[r].bytes += size;
    rows[r].allocated += allocated;
  }
  // 16-bit as the packed dates are: a future date wraps to a large distance.
  auto d = static_cast<uint16_t>(today - halfMonthOf(file.date));
  if (d < kSlots) {
    if (++slots[d] > slotMaximum) slotMaximum = slots[d];
  } else {
    ++outside;
  }
}

size_t DirectoryStatistics::format(const char* path, bool withSubdirectories, char* out, size_t size,
                                   bool english) const {
  if (!out || size == 0) return 0;
  out[0] = 0;
  Text t{out, size};
  uint64_t used = totalBytes > freeBytes ? totalBytes - freeBytes : 0;
  if (english) {
    t.add("Drive:    %6llu KByte used       %4u bytes per sector\n", kbytes(used), bytesPerSector);
    t.add("          %6llu KByte free       %4u bytes per cluster\n", kbytes(freeBytes), clusterBytes);
  } else {
    t.add("Laufwerk: %6llu KByte belegt     %4u Bytes pro Sektor\n", kbytes(used), bytesPerSector);
    t.add("          %6llu KByte frei       %4u Bytes pro Cluster\n", kbytes(freeBytes), clusterBytes);
  }
  t.add("%.60s\n%s\n", path ? path : "",
        withSubdirectories ? (english ? "and subdirectories" : "und Unterverzeichnisse") : " ");
  for (int r = 0; r < kRows; ++r)
    t.add("%s%6lu / %6llu (%6llu) KByte \n", kLabels[r], static_cast<unsigned long>(rows[r].files),
          kbytes(rows[r].bytes), kbytes(rows[r].allocated));
  uint64_t files = rows[0].files ? rows[0].files : 1;
  int share = static_cast<int>(100 - outside * uint64_t{100} / files);
  if (english)
    t.add("Distribution in time (of %d%% of all files):\n", share);
  else
    t.add("Zeitliche Verteilung (f\x81r %d%% aller Dateien):\n", share);

  for (int level = 5; level >= 1; --level) {
    for (int x = 0; x < kSlots; ++x) {
      uint32_t slot = slots[kSlots - 1 - x];
      int b = slotMaximum ? static_cast<int>(slot * uint64_t{10} / slotMaximum) : 0;
      int h = (b + 1) / 2;
      char c = ' ';
      if (h > level || (h == level && b % 2 == 0))
        c = kFullBlock;
      else if (h == level)
        c = kLowerHalf;
      t.put(c);
    }
    t.add("\xB3\n");
  }

  // The axis: a mark under the first half of every January, and the year
  // under the first half of every August, its last digit in that column.
  char axis[kSlots + 1];
  for (int x = 0; x < kSlots; ++x) {
    int index = today - (kSlots - 1 - x);
    axis[x] = index % 24 == 0 ? '\xC1' : '\xC4';
  }
  axis[kSlots] = 0;
  for (int j = 0; j <= kSlots - 5; ++j) {
    if ((today - j + 10) % 24 != 0) continue;
    char year[16];
    std::snprintf(year, sizeof year, "%4d", (today - j) / 24 + 1980);
    if (std::strlen(year) == 4) std::memcpy(axis + (kSlots - 4 - j), year, 4);
  }
  t.add("%s\xD9\n", axis);
  return t.length;
}

size_t DirectoryStatistics::formatHost(const char* hostPath, bool withSubdirectories, char* out, size_t size,
                                       bool english) const {
  if (!out || size == 0) return 0;
  out[0] = 0;
  char text[kTextSize];
  format("", withSubdirectories, text, sizeof text, english);
  // The path's line is the third: between the second line feed and the next.
  char* third = std::strchr(text, '\n');
  if (third) third = std::strchr(third + 1, '\n');
  if (!third) return 0;
  *third = 0;
  hostMessageText(text, out, size);
  hostMessageText("\n", out, size);
  appendHostName(out, size, hostPath ? hostPath : "", 60);
  hostMessageText(third + 1, out, size);
  return std::strlen(out);
}

void showDirectoryStatistics(AppState* app, bool withSubdirectories) {
  DirTree* tree = app->tree;
  if (!tree || !tree->node(app->currentNode)) return;
  char path[DirTree::kPathBuffer];
  std::snprintf(path, sizeof path, "%s", tree->pathOf(app->currentNode));

  DiskSection section;
  DosDate now = platform().today();
  auto packed = static_cast<uint16_t>(((now.year - 1980) << 9) | (now.month << 5) | now.day);
  DirectoryStatistics stats;
  stats.clear(halfMonthOf(packed));

  // The drive of the loaded slot's base path; without one, or when the drive
  // gives no figures, the figures stay 0 and sizes are not rounded.
  const char* base = app->basePathOf(app->driveLetter);
  DiskSpace space{};
  if (base[0] && platform().diskSpace(dosUpper(base[0]) - 'A' + 1, &space) == dosOk) {
    stats.bytesPerSector = space.bytesPerSector;
    stats.clusterBytes = space.sectorsPerCluster * space.bytesPerSector;
    stats.freeBytes = stats.clusterBytes * space.freeClusters;
    stats.totalBytes = stats.clusterBytes * space.totalClusters;
  }

  DirWalkerPtr walker = makeDirWalker();
  if (!walker) return;
  walker->setSort(0);
  walker->listFiles = true;
  walker->reportDirs = true;
  walker->reportDirsAfter = false;
  walker->recurse = withSubdirectories;
  walker->directoryDetail = false;  // only files are added up
  walker->oneFileSystem = true;     // as du -x: what is mounted below is another disk
  // A directory that cannot be entered would count as empty, which reads as
  // a true answer; say what happened instead.
  if (!walker->start(path)) {
    walker.reset();
    section.leave();
    messageBox(kivText(app, "Fehler beim Verzeichniswechsel", "Error changing directory"), " Ok ", 0, app->colorFrame,
               app->colorFrame, app->colorCursor, hotSelect);
    return;
  }
  // One pass over the subtree: the platform keeps none of its listings (and
  // may read ahead).
  platform().keepListings(false);

  notifyProgress(tree, scanStarted, nullptr);
  bool cancelled = false;
  while (walker->next()) {
    if (kit().keyWaitingPaced()) {
      kit().discardKey();
      if (notifyProgress(tree, scanKeyPressed, walker.get())) {
        cancelled = true;
        break;
      }
    }
    const DirEntry* e = walker->current();
    if (e->attributes & attrDirectory)
      notifyProgress(tree, scanDirectory, walker.get());
    else
      stats.addFile(*e);
  }
  notifyProgress(tree, scanFinished, nullptr);
  walker.reset();
  platform().keepListings(true);
  section.leave();
  if (cancelled) return;

  if (HostLayout* layout = app->hostView ? app->currentHostLayout() : nullptr) {
    char hostPath[HostLayout::kRootName * 2];
    char text[DirectoryStatistics::kHostTextSize];
    layout->pathOf(tree, app->currentNode, hostPath, sizeof hostPath);
    stats.formatHost(hostPath, withSubdirectories, text, sizeof text, app->english);
    hostMessageBox(text, " ok ", 0, app->colorFrame, app->colorFrame, app->colorCursor, hotConfirm);
    return;
  }
  char text[DirectoryStatistics::kTextSize];
  stats.format(path, withSubdirectories, text, sizeof text, app->english);
  messageBox(text, " ok ", 0, app->colorFrame, app->colorFrame, app->colorCursor, hotConfirm);
}
