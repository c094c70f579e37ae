// Placeholder until the delete command lands: Ctrl-Del deletes nothing.
#include "browser/browser.h"

bool Browser::deleteCurrent(KitWindow*) { return false; }
