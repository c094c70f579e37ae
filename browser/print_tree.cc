// F6: the whole tree as text lines to the printer or a file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/print_tree.h"

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/input_line.h"
#include "browser/message_box.h"
#include "foundation/critical_error.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "tree/host_layout.h"

void Browser::printTree(KitWindow* window) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app->tree;
  if (!tree || tree->count() == 0) return;  // no drive loaded: nothing to print
  int set = messageBox(kivText(app, "Zeichensatz:", "Character set:"),
                       kivText(app, "  IBM-PC  |  ASCII  | Abbruch ", "  IBM-PC  |  ASCII  | Cancel  "), 2,
                       app->colorFrame, app->colorFrame, app->colorCursor, hotConfirm);
  if (set != 0 && set != 1) return;
  const char* typed = inputLine(kivText(app, "Ausgabefile:", "Output file:"), "prn", app->colorFrame);
  if (!typed) return;
  // A device name passes; a path loses its backslashes, so a file always
  // lands in the current directory of its drive.
  char name[64];
  std::snprintf(name, sizeof name, "%s", typed);
  normalizeName(name);

  DiskSection section;
  int handle = platform().openFile(name, FileMode::write);
  if (handle < 0) {
    section.leave();
    messageBox(kivText(app, "Ausgabefehler", "Output error"), " Ok ", 0, app->colorFrame, app->colorFrame,
               app->colorCursor, hotConfirm);
    return;
  }
  HostLayout* layout = app->hostView ? app->currentHostLayout() : nullptr;
  if (!layout || !printHostTreeLines(tree, layout, handle, set == 0)) printTreeLines(tree, handle, set == 0);
  platform().closeFile(handle);
}

void printTreeLines(DirTree* tree, int handle, bool boxCharacters) {
  uint16_t graphics = tree->lineGraphics;
  tree->lineGraphics = boxCharacters;
  // Line lineCount lies past the tree and renders empty: the output ends
  // with an empty line. Lines end in LF, the line end of files on this
  // platform (readers of DOS files accept CR LF as well).
  for (uint32_t i = 0; i <= tree->lineCount; ++i) {
    char line[DirTree::kRenderBuffer + 2];
    std::memcpy(line, tree->renderLine(i, DirTree::kRenderBuffer - 1), DirTree::kRenderBuffer);
    size_t n = strnlen(line, DirTree::kRenderBuffer - 1);
    while (n > 0 && line[n - 1] == ' ') --n;
    line[n++] = '\n';
    platform().writeFile(handle, line, n);
  }
  tree->lineGraphics = graphics;
}

bool printHostTreeLines(DirTree* tree, HostLayout* layout, int handle, bool boxCharacters) {
  uint16_t graphics = tree->lineGraphics;
  tree->lineGraphics = boxCharacters;
  layout->update(tree);
  // The widest line: every depth's column and connector.
  int cells = layout->column[DirTree::kDepths - 1] + layout->width[DirTree::kDepths - 1] + 1;
  auto* line = static_cast<TextCell*>(malloc(sizeof(TextCell) * static_cast<size_t>(cells)));
  auto* text = static_cast<char*>(malloc(static_cast<size_t>(cells) * 8 + 2));
  if (line && text) {
    for (uint32_t i = 0; i <= tree->lineCount; ++i) {
      layout->renderLine(tree, i, 0, cells, line);
      int end = cells;
      while (end > 0 && line[end - 1].code == U' ' && !line[end - 1].mark) --end;
      size_t n = 0;
      for (int k = 0; k < end; ++k) {
        if (line[k].code == TextCell::kWideRest) continue;
        n += appendUtf8(line[k].code, text + n);
        if (line[k].mark) n += appendUtf8(line[k].mark, text + n);
      }
      text[n++] = '\n';
      platform().writeFile(handle, text, n);
    }
  }
  tree->lineGraphics = graphics;
  bool printed = line && text;
  free(line);
  free(text);
  return printed;
}
