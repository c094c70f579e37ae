#include "kit/kit_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/memkit_kit.h"

namespace {

struct Recorder {
  std::vector<std::string> events;
  int minCols = 0, minRows = 0;
  uint16_t endOn = 0;
};

bool record(KitWindow* w, KitEvent* e) {
  auto* r = static_cast<Recorder*>(w->data());
  switch (e->kind) {
    case KitEvent::paintRequest:
      r->events.push_back("paint " + std::to_string(e->lastRow + 1) + "x" + std::to_string(e->lastCol + 1));
      for (int row = e->firstRow; row <= e->lastRow; ++row) w->writeAt(row, 0, "p", 1, 0x17, -1);
      return true;
    case KitEvent::sizeRequest:
      if (e->cols < r->minCols) e->cols = r->minCols;
      if (e->rows < r->minRows) e->rows = r->minRows;
      r->events.push_back("size " + std::to_string(e->cols) + "x" + std::to_string(e->rows));
      return true;
    case KitEvent::keyPress:
      r->events.push_back("key " + std::to_string(e->key));
      if (e->key == r->endOn) w->endLoop(e->key);
      return e->key != 'x' && e->key != keyEsc;  // left to the kit
    case KitEvent::screenResized:
      r->events.push_back("screen " + std::to_string(e->cols) + "x" + std::to_string(e->rows));
      return true;
  }
  return false;
}

struct KitTest : ::testing::Test {
  MemoryKit k{20, 6};
  void SetUp() override { ASSERT_TRUE(k.open()); }
  void TearDown() override { k.close(); }
};

TEST_F(KitTest, ComposesStackWithBordersTitlesAndClipping) {
  KitWindow* back = KitWindow::create(&k, 1, 1, 10, 3, nullptr, nullptr);
  KitWindow* front = KitWindow::create(&k, 8, 2, 8, 1, nullptr, nullptr);
  // Partly outside the screen on the right and at the bottom.
  KitWindow* edge = KitWindow::create(&k, 17, 5, 6, 3, nullptr, nullptr);
  back->setBorder(0x70, 1);
  back->setTitle("Title");
  back->setStatus("a status longer than the box");
  back->writeAt(0, 0, "abcdefghijklmnop", -1, 0x07, -1);  // cut at the edge
  front->setBorder(0x70, 1);
  front->writeAt(0, 1, "front", 3, 0x07, 6);  // three bytes, blank-filled to 6
  edge->fill(0x17);
  edge->write("xyz");
  back->show();
  front->show();
  edge->show();
  EXPECT_EQ(k.dump(),
            "┌──Title───┐\n"
            "│abcdef┌────────┐\n"
            "│      │ fro    │\n"
            "│      └────────┘\n"
            "└a status l┘\n"
            "                 xyz\n");
  EXPECT_EQ(k.cell(5, 17).attr, 0x17);
  EXPECT_EQ(k.cell(0, 0).attr, 0x70);

  back->show();  // back on top again
  EXPECT_EQ(k.dumpRows(1, 2), "│abcdefghij│────┐\n│          │    │\n");
  back->hide();
  EXPECT_EQ(k.dumpRows(1, 2), "       ┌────────┐\n       │ fro    │\n");
  KitWindow::destroy(front);
  KitWindow::destroy(back);
  KitWindow::destroy(edge);
  EXPECT_EQ(k.dump(), "\n\n\n\n\n\n");
}

TEST_F(KitTest, TeletypeControlsWrapAndScroll) {
  KitWindow* w = KitWindow::create(&k, 0, 0, 8, 3, nullptr, nullptr);
  w->fill(0x07);
  w->show();
  w->write("ab\tc\rX\nline2\bZ");
  EXPECT_EQ(k.dumpRows(0, 2), "Xb    c\nlineZ\n\n");
  w->write("\n123456789");  // wraps onto a fourth line: scrolls
  EXPECT_EQ(k.dumpRows(0, 2), "lineZ\n12345678\n9\n");
  w->write("\n\n");
  EXPECT_EQ(k.dumpRows(0, 2), "9\n\n\n");
  KitWindow::destroy(w);
}

// Host text as teletype output: no byte of it moves the cursor (a line
// feed, a tab show escaped), a wide character that does not fit goes whole
// to the next line, and the window scrolls as with write.
TEST_F(KitTest, HostTextTeletypeWrapsWholeCharacters) {
  KitWindow* w = KitWindow::create(&k, 0, 0, 8, 3, nullptr, nullptr);
  w->fill(0x07);
  w->show();
  w->write("ab");
  w->writeHost("c\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // c日本語: 語 does not fit the first line
  EXPECT_EQ(k.dumpRows(0, 2), "abc日本\n語\n\n");
  EXPECT_EQ(k.cell(0, 7).ch, ' ');
  w->writeHost("\n\t");
  EXPECT_EQ(k.dumpRows(0, 2), "abc日本\n語\\x0A\\x\n09\n");
  w->write("\n");
  w->writeHost("Caf\xC3\xA9");  // é is a CP437 cell
  EXPECT_EQ(k.dumpRows(0, 2), "語\\x0A\\x\n09\nCafé\n");
  EXPECT_EQ(k.cell(2, 3).ch, 0x82);
  KitWindow::destroy(w);
}

TEST_F(KitTest, KeysPushBackWaitingAndEndOfScript) {
  k.pushKeys({'a', 'b'});
  EXPECT_TRUE(k.keyWaiting());
  k.pushBack(keyF1);
  k.pushBack(keyF2);
  EXPECT_EQ(k.readKey(), keyF2);
  EXPECT_EQ(k.readKey(), keyF1);
  EXPECT_EQ(k.readKey(), 'a');
  k.discardKey();  // drops 'b'
  EXPECT_FALSE(k.keyWaiting());
  EXPECT_EQ(k.readKey(), keyEsc);  // the script is over: no dialog hangs
  EXPECT_EQ(Kit::charOf(0x1E61), 'a');
  EXPECT_EQ(Kit::charOf(keyF1), 0);
}

// Characters CP437 lacks, or has only as a control byte (§ is 15h), are
// dropped or read as that byte as keys have always come, until an input
// line turns text keys on: then each comes as keyText with its character,
// which a push-back keeps. Characters CP437 has come as their key either way.
TEST_F(KitTest, TextKeysCarryCharactersCp437Lacks) {
  k.pushUtf8(
      "a\xC3\xA4\xE6\x97\xA5\xC2\xA7\xF0\x9F\x99\x82"
      "b");  // a ä 日 § 🙂 b
  EXPECT_EQ(k.readKey(), 'a');
  EXPECT_EQ(k.readKey(), 0x84);  // ä
  EXPECT_EQ(k.readKey(), 0x15);  // 日 dropped; § as its control byte
  EXPECT_EQ(k.readKey(), 'b');   // 🙂 dropped
  EXPECT_FALSE(k.setTextKeys(true));
  k.pushUtf8("\xC3\xA4\xE6\x97\xA5\xC2\xA7\xF0\x9F\x99\x82");
  EXPECT_EQ(k.readKey(), 0x84);
  EXPECT_EQ(k.readKey(), keyText);
  EXPECT_EQ(k.textOfKey(), U'\u65E5');
  ASSERT_TRUE(k.keyWaiting());  // read ahead and pushed back
  EXPECT_EQ(k.readKey(), keyText);
  EXPECT_EQ(k.textOfKey(), U'\u00A7');
  EXPECT_EQ(k.readKey(), keyText);
  k.pushBack(keyF1);
  k.pushBack(keyText);
  k.pushBack(keyF2);
  EXPECT_EQ(k.readKey(), keyF2);
  EXPECT_EQ(k.readKey(), keyText);
  EXPECT_EQ(k.textOfKey(), U'\U0001F642');
  EXPECT_EQ(k.readKey(), keyF1);
  EXPECT_TRUE(k.setTextKeys(false));
  EXPECT_EQ(Kit::charOf(keyText), 0);  // no key table takes it for a character
}

// A window whose loop reads text keys gets them in its own reads only:
// what its event function reads, and every read after the loop, follow
// the kit's setting (off), so a dialog it opens drops them as ever.
TEST_F(KitTest, AWindowLoopReadsTextKeysForItselfAlone) {
  static std::u32string seen;
  seen.clear();
  auto fn = [](KitWindow* w, KitEvent* e) {
    if (e->kind != KitEvent::keyPress) return false;
    Kit* kit = w->kit();
    seen += e->key == keyText ? kit->textOfKey() : static_cast<char32_t>(Kit::charOf(e->key));
    if (e->key == 'x') seen += kit->readKey() == keyText ? U'!' : U'-';  // 日 dropped, 'y' read
    if (e->key == keyEnter) w->endLoop(keyEnter);
    return true;
  };
  KitWindow* w = KitWindow::create(&k, 0, 0, 8, 3, fn, nullptr);
  ASSERT_NE(w, nullptr);
  w->setTextKeys(true);
  k.pushUtf8("\xE6\x97\xA5x\xE6\x97\xA5y\xF0\x9F\x99\x82");  // 日 x 日 y 🙂
  k.pushKeys({keyEnter});
  EXPECT_EQ(w->run(), keyEnter);
  EXPECT_EQ(seen, U"\u65E5x-\U0001F642\r");
  EXPECT_FALSE(k.textKeys());
  k.pushUtf8("\xE6\x97\xA5z");
  EXPECT_EQ(k.readKey(), 'z');
  w->setTextKeys(false);
  k.pushUtf8("\xE6\x97\xA5");
  k.pushKeys({keyEnter});
  seen.clear();
  w->run();
  EXPECT_EQ(seen, U"\r");
  KitWindow::destroy(w);
}

TEST_F(KitTest, PollingSendsTheScreenOnlyAfterAChange) {
  KitWindow* w = KitWindow::create(&k, 1, 1, 6, 2, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  w->show();
  k.keyWaiting();
  const int before = k.presents();
  for (int i = 0; i < 5; ++i) k.keyWaiting();  // a walk polls once per entry
  k.refresh();
  EXPECT_EQ(k.presents(), before);
  struct Change {
    const char* what;
    void (*apply)(KitWindow*);
  } changes[] = {
      {"writeAt", [](KitWindow* x) { x->writeAt(0, 0, "a", 1, 0x07, 1); }},
      {"fill", [](KitWindow* x) { x->fill(0x17); }},
      {"write", [](KitWindow* x) { x->write("b"); }},
      {"border", [](KitWindow* x) { x->setBorder(0x70, 1); }},
      {"title", [](KitWindow* x) { x->setTitle("T"); }},
      {"status", [](KitWindow* x) { x->setStatus("S"); }},
      {"move", [](KitWindow* x) { x->move(2, 2); }},
      {"resize", [](KitWindow* x) { x->resize(4, 1); }},
      {"hide", [](KitWindow* x) { x->hide(); }},
      {"show", [](KitWindow* x) { x->show(); }},
      {"cursor", [](KitWindow* x) { x->cursorOn(true); }},
      {"cursor place", [](KitWindow* x) { x->placeCursor(0, 1); }},
  };
  int expected = before;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(w);
    k.keyWaiting();
    k.keyWaiting();
    EXPECT_EQ(k.presents(), ++expected);
  }
  EXPECT_EQ(k.cursorRow(), 2);  // the last change reached the display
  EXPECT_EQ(k.cursorCol(), 3);
  KitWindow::destroy(w);
  k.refresh();
  EXPECT_EQ(k.presents(), ++expected);
}

TEST_F(KitTest, RunLoopSizeRequestsAndScreenResize) {
  Recorder rec;
  rec.minCols = 5;
  rec.minRows = 2;
  rec.endOn = keyEnter;
  KitWindow* w = KitWindow::create(&k, 0, 0, 8, 4, record, &rec, "test");
  EXPECT_STREQ(w->name(), "test");
  w->show();
  EXPECT_TRUE(w->resize(3, 1));  // raised by the size request
  EXPECT_EQ(w->cols(), 5);
  EXPECT_EQ(w->rows(), 2);
  k.pushKeys({'x', 'y'});  // x is left to the kit, which ignores it
  k.pushResize(30, 10);
  k.pushKeys({keyEnter});
  EXPECT_EQ(w->run(), keyEnter);
  EXPECT_EQ(k.rows(), 10);
  EXPECT_EQ(k.cols(), 30);
  std::vector<std::string> expected = {"paint 4x8", "size 5x2",     "paint 2x5", "key 120",
                                       "key 121",   "screen 30x10", "key 7181"};
  EXPECT_EQ(rec.events, expected);
  rec.endOn = 0;
  EXPECT_EQ(w->run(), keyEsc);  // end of script: an unhandled Esc ends it
  KitWindow::destroy(w);
}

TEST_F(KitTest, TextCursorBelongsToTheTopWindow) {
  KitWindow* a = KitWindow::create(&k, 2, 1, 5, 2, nullptr, nullptr);
  KitWindow* b = KitWindow::create(&k, 10, 3, 5, 2, nullptr, nullptr);
  a->show();
  a->placeCursor(1, 3);
  a->cursorOn(true);
  k.refresh();
  EXPECT_EQ(k.cursorRow(), 2);
  EXPECT_EQ(k.cursorCol(), 5);
  b->show();  // no cursor of its own: none shows
  k.refresh();
  EXPECT_EQ(k.cursorRow(), -1);
  KitWindow::destroy(a);
  KitWindow::destroy(b);
}

TEST(MemoryKitTest, LineModesChangeTheRows) {
  MemoryKit k(80, 25);
  ASSERT_TRUE(k.open());
  EXPECT_EQ(k.lineMode(), 0);
  k.setLineMode(2);
  EXPECT_EQ(k.rows(), 50);
  EXPECT_EQ(k.lineMode(), 2);
  k.setLineMode(0);
  EXPECT_EQ(k.lineSwitches(), (std::vector<int>{50, 25}));
  k.close();
}

}  // namespace
