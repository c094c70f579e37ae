#include "tree/host_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/memory_platform.h"
#include "tree/test_trees.h"

namespace {

struct HostLayoutTest : MemoryTreeTest {
  HostLayout* layout = static_cast<HostLayout*>(std::calloc(1, sizeof(HostLayout)));

  HostLayoutTest() {
    tree->setBasePath("C:\\");
    tree->lineGraphics = 0;
    fillTree(tree, {"C:", " DOCUME~1", "  MYPROJ~1", " NIHONG~1", " DOS"});
    tree->setHostName(1, "Documents");
    tree->setHostName(2, "my project");
    tree->setHostName(3, "\xE6\x97\xA5\xE6\x9C\xAC");
  }
  ~HostLayoutTest() override { std::free(layout); }
  // Cells first .. first + count - 1 of a line as UTF-8, "|" for the right
  // half of a wide character.
  std::string line(uint32_t n, int first, int count) {
    layout->update(tree);
    TextCell cells[128];
    layout->renderLine(tree, n, first, count, cells);
    std::string out;
    for (int k = 0; k < count; ++k) {
      char bytes[4];
      if (cells[k].code == TextCell::kWideRest)
        out += "|";
      else
        out.append(bytes, appendUtf8(cells[k].code, bytes));
    }
    return out;
  }
};

// Columns as wide as each depth's widest host name in cells; the root is
// the drive's host directory; cells asked for from anywhere in a line,
// a wide character cut at either end shown blank.
TEST_F(HostLayoutTest, LinesInCells) {
  const struct {
    uint32_t line;
    int first, count;
    const char* cells;
  } cases[] = {
      {0, 0, 36, "---/dos/c-+-Documents---my project  "},
      {1, 0, 20, "          !-日|本|    "},
      {1, 12, 4, "日|本|"},
      {1, 13, 4, " 本| "},  // the first one's left half is not asked for
      {1, 12, 3, "日| "},   // the second one's right half is not asked for
      {2, 0, 16, "          +-DOS "},
      {9, 0, 4, "    "},
  };
  for (const auto& c : cases) EXPECT_EQ(line(c.line, c.first, c.count), c.cells) << c.line << " from " << c.first;
  EXPECT_EQ(layout->width[0], 6);  // "/dos/c"
  EXPECT_EQ(layout->width[1], 9);  // "Documents"
  EXPECT_EQ(layout->column[2], 3 + 6 + 3 + 9 + 3);
  char path[64];
  ASSERT_TRUE(layout->pathOf(tree, 2, path, sizeof path));
  EXPECT_STREQ(path, "/dos/c/Documents/my project");
  EXPECT_FALSE(layout->pathOf(tree, 2, path, 10));
  EXPECT_STREQ(path, "");

  // A change of the tree's names shows at the next update.
  tree->setHostName(1, "Dokumente und mehr");
  EXPECT_EQ(line(0, 12, 24), "Dokumente und mehr---my ");
  EXPECT_EQ(layout->width[1], 18);
}

}  // namespace
