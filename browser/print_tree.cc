// F6: the whole tree as text lines to the printer or a file.
#include <cstdio>
#include <cstring>

#include "browser/print_tree.h"

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/input_line.h"
#include "browser/message_box.h"
#include "foundation/critical_error.h"
#include "platform/platform.h"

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
  printTreeLines(tree, handle, set == 0);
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
