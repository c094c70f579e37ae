// A kit that draws into nothing, for figures of the commands' own work: the
// screen is 25 x 80, every wait for a key gets Enter (which closes every
// box and ends every input line).
#pragma once

#include "kit/kit_window.h"

class NullKit : public Kit {
 public:
  bool fewColours() const override { return false; }
  bool vga() const override { return true; }

 protected:
  bool termOpen() override { return true; }
  void termClose() override {}
  void termSize(int* rows, int* cols) override {
    *rows = 25;
    *cols = 80;
  }
  void termPresent(const KitCell*, int, int, int, int, bool) override {}
  int termReadKey(bool wait) override { return wait ? keyEnter : -1; }  // Enter closes every box
};
