// Every disk step of the tree-file save, the scan (F2), the rescans (F7, F8)
// and the subtree deletion (Ctrl-Del) made to fail in turn, as an error, as a
// critical error answered FAIL, and as one answered RETRY. Whatever fails,
// nothing the command was not asked to delete is lost, the tree never holds
// a directory the disk lacks, and it lacks only what lies below the place
// that failed; a saved tree file is the complete old or the complete new one,
// with no temporary left; RETRY gives exactly the run without a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/command_fixture.h"
#include "browser/rescan.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"
#include "kit/memkit_kit.h"
#include "platform/fault_platform.h"
#include "platform/memory_platform.h"
#include "tree/dir_tree.h"

namespace {

enum class Mode { error, criticalFail, criticalRetry };
const char* const kModeNames[] = {"error", "critical FAIL", "critical RETRY"};

// The error a call of each kind fails with in Mode::error.
int errorFor(FaultKind kind) {
  switch (kind) {
    case FaultKind::findFirst:
    case FaultKind::findNext:
      return dosNoMoreFiles;
    case FaultKind::changeDirectory:
      return dosPathNotFound;
    default:
      return dosAccessDenied;
  }
}

int answer = 1;  // the prompt's answer: 1 FAIL, 2 RETRY
int prompt(const char*, int) { return answer; }

// One run: drive C with a working day's tree and an old tree file, the
// browser's tree window on a memory kit, everything behind a FaultPlatform.
struct Session {
  MemoryPlatform mp;
  FaultPlatform fp{mp};
  TypedKit mk{80, 25};  // keys come one after the other, none typed ahead
  Platform* oldPlatform;
  Kit* oldKit;
  AppState* app = nullptr;
  KitWindow* window = nullptr;

  Session() {
    mp.addDrive('C');
    mp.addFile("C:\\AUTOEXEC.BAT", 120);
    mp.addFile("C:\\DOS\\EDIT.COM", 5000);
    mp.addFile("C:\\WORK\\NOTES.TXT", 300);
    mp.addFile("C:\\WORK\\SRC\\MAIN.C", 1000);
    mp.addFile("C:\\WORK\\SRC\\README", 200, attrReadOnly | attrHidden);
    mp.addFile("C:\\WORK\\SRC\\LIB\\A.C", 700);
    mp.addDirectory("C:\\WORK\\SRC\\LIB\\OLD");
    mp.addDirectory("C:\\WORK\\SRC\\EMPTY");
    mp.addFile("C:\\WORK\\DOCS\\GUIDE.DOC", 900);
    mp.addDirectory("C:\\GAMES\\CHESS");
    // The tree file from before WORK\DOCS and GAMES\CHESS existed.
    std::string old =
        "% KIV Directory Tree 1.03\n%\n\xC4"
        "0C:\n\xC2"
        "1DOS\n\xC3"
        "1WORK\n\xC4"
        "2SRC\n\xC2"
        "3LIB\n"
        "\xC4"
        "4OLD\n\xC0"
        "3EMPTY\n\xC0"
        "1GAMES\n";
    mp.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(old.size()), attrArchive, 0x1A3F, 0x4A60, old);
    oldPlatform = setPlatform(&fp);
    oldKit = setKit(&mk);
    mk.open();
    installCriticalErrorHandler();
    setErrorPrompt(prompt);
    app = AppState::create();
    app->selectDrive('C', true);
    chooseColours(app, false);
    window = KitWindow::create(&mk, 0, 1, 80, 23, TreeView::onEvent, app, "dtwin");
    TreeView::setCurrent(app, 0);
    app->tree->progress = scanProgress;
    app->tree->progressOn = 1;
    window->show();
  }
  ~Session() {
    KitWindow::destroy(window);
    app->tree->modified = 0;  // nothing saved behind the test's back
    AppState::destroy(app);
    clearErrorPrompt();
    mk.close();
    setKit(oldKit);
    setPlatform(oldPlatform);
  }

  void select(const char* path) {
    for (int i = 0; i < app->tree->count(); ++i)
      if (std::string(app->tree->pathOf(i)) == path) TreeView::setCurrent(app, i);
  }
  std::vector<std::string> treePaths() const {
    std::vector<std::string> out;
    for (int i = 0; i < app->tree->count(); ++i) out.push_back(app->tree->pathOf(i));
    return out;
  }
  // The directories on disk, as the tree composes them.
  void diskDirs(const std::string& dir, std::vector<std::string>* out) const {
    out->push_back(dir);
    for (const std::string& name : mp.list(dir.c_str()))
      if (mp.isDirectory((dir + name).c_str())) diskDirs(dir + name + "\\", out);
  }
  // Every entry with its size, tree files left out.
  void entries(const std::string& dir, std::map<std::string, std::string>* out) const {
    for (const std::string& name : mp.list(dir.c_str())) {
      std::string path = dir + name;
      if (mp.isDirectory(path.c_str())) {
        (*out)[path + "\\"] = "dir";
        entries(path + "\\", out);
      } else if (dir != "C:\\" || name.find(".KIV") == std::string::npos) {
        (*out)[path] = mp.fileContent(path.c_str()) + "#" + std::to_string(name.size());
      }
    }
  }
  std::vector<std::string> treeFiles() const {
    std::vector<std::string> out;
    for (const std::string& name : mp.list("C:\\"))
      if (name.find(".KIV") != std::string::npos) out.push_back(name);
    return out;
  }
};

struct Operation {
  const char* name;
  void (*prepare)(Session&);  // before the fault is armed
  void (*act)(Session&);
  const char* deleted;  // the subtree the command may delete, or nullptr
  bool reads;           // a scan: without a fault the tree is the disk afterwards
};

// The tree as the disk is, then directories that the command has to find.
void scanThenChange(Session& r) {
  Browser::handleKey(r.window, keyF2);
  r.mp.addDirectory("C:\\WORK\\NEW");
  r.mp.addDirectory("C:\\WORK\\SRC\\LIB\\X");
  r.select("C:\\WORK\\");
}

const Operation kOperations[] = {
    {"save", [](Session& r) { r.app->tree->insertChild(0, std::string("NEW").data()), r.app->tree->relayout(); },
     [](Session& r) { r.app->tree->save('C', "C:\\"); }, nullptr, false},
    {"F2", [](Session&) {}, [](Session& r) { Browser::handleKey(r.window, keyF2); }, nullptr, true},
    {"F7",
     [](Session& r) {
       scanThenChange(r);
       r.mp.removeDirectory("C:\\WORK\\SRC\\LIB\\X");  // F7 reads WORK's own subdirectories only
     },
     [](Session& r) { Browser::handleKey(r.window, keyF7); }, nullptr, true},
    {"F8", scanThenChange, [](Session& r) { Browser::handleKey(r.window, keyF8); }, nullptr, true},
    {"Ctrl-Del",
     [](Session& r) {
       Browser::handleKey(r.window, keyF2);
       r.select("C:\\WORK\\SRC\\");
       r.mk.pushKeys({'j', keyEnter});
     },
     [](Session& r) { Browser::handleKey(r.window, keyCtrlDel); }, "C:\\WORK\\SRC\\", true},
};

struct Outcome {
  std::vector<std::string> tree;
  std::map<std::string, std::string> disk;
  std::string treeFile;
  bool modified;
};

Outcome outcomeOf(const Session& r) {
  Outcome o;
  o.tree = r.treePaths();
  r.entries("C:\\", &o.disk);
  o.treeFile = r.mp.fileContent("C:\\DIRTREEC.KIV");
  o.modified = r.app->tree->modified;
  return o;
}

bool below(const std::string& path, const std::string& dir) { return path.compare(0, dir.size(), dir) == 0; }

TEST(FaultInjection, EveryStepOfEveryCommandFailsSafely) {
  int injected = 0;
  for (const Operation& op : kOperations) {
    // The run without a fault: how many calls of each kind the command makes
    // and what it leaves.
    int calls[static_cast<int>(FaultKind::count)];
    Outcome clean, before;
    {
      Session r;
      op.prepare(r);
      before = outcomeOf(r);
      for (int k = 0; k < static_cast<int>(FaultKind::count); ++k) calls[k] = r.fp.calls(static_cast<FaultKind>(k));
      op.act(r);
      for (int k = 0; k < static_cast<int>(FaultKind::count); ++k)
        calls[k] = r.fp.calls(static_cast<FaultKind>(k)) - calls[k];
      clean = outcomeOf(r);
      std::vector<std::string> disk;
      r.diskDirs("C:\\", &disk);
      std::vector<std::string> sorted = clean.tree;
      std::sort(sorted.begin(), sorted.end());
      std::sort(disk.begin(), disk.end());
      if (op.reads) {
        ASSERT_EQ(sorted, disk) << op.name << ": without a fault the tree is the disk";
      }
      if (op.deleted) {
        std::string top(op.deleted, std::strlen(op.deleted) - 1);  // without its "\\"
        ASSERT_TRUE(before.disk.count(op.deleted)) << op.name;
        ASSERT_FALSE(r.mp.exists(top.c_str())) << op.name << ": without a fault the subtree goes";
      }
    }
    for (int k = 0; k < static_cast<int>(FaultKind::count); ++k) {
      auto kind = static_cast<FaultKind>(k);
      for (int n = 1; n <= calls[k]; ++n) {
        for (Mode mode : {Mode::error, Mode::criticalFail, Mode::criticalRetry}) {
          Session r;
          op.prepare(r);
          if (mode == Mode::error) {
            r.fp.failCall(kind, n, errorFor(kind));
          } else {
            r.fp.raiseAt(kind, n, 2);  // drive not ready
          }
          answer = mode == Mode::criticalRetry ? 2 : 1;
          op.act(r);
          r.fp.disarm();
          std::string where = std::string(op.name) + ", " + faultKindName(kind) + " #" + std::to_string(n) + ", " +
                              kModeNames[static_cast<int>(mode)] + " at " + r.fp.struckPath();
          ASSERT_EQ(r.fp.struck(), 1) << where;
          ++injected;
          Outcome got = outcomeOf(r);
          if (mode == Mode::criticalRetry) {
            EXPECT_EQ(got.tree, clean.tree) << where;
            EXPECT_EQ(got.disk, clean.disk) << where;
            EXPECT_EQ(got.treeFile, clean.treeFile) << where;
            continue;
          }
          // Nothing lost: what the command was not asked to delete is there.
          for (const auto& [path, content] : before.disk) {
            if (op.deleted && below(path, op.deleted)) continue;
            auto it = got.disk.find(path);
            EXPECT_TRUE(it != got.disk.end() && it->second == content) << where << ": lost " << path;
          }
          // The tree file: the complete old one or the complete new one, and
          // no temporary beside it.
          EXPECT_TRUE(got.treeFile == before.treeFile || got.treeFile == clean.treeFile) << where;
          if (got.treeFile != clean.treeFile && clean.treeFile != before.treeFile) {
            EXPECT_TRUE(got.modified) << where << ": a tree that was not saved stays modified";
          }
          EXPECT_EQ(r.treeFiles(), std::vector<std::string>{"DIRTREEC.KIV"}) << where;
          if (!op.reads) {
            EXPECT_EQ(got.tree, before.tree) << where;
            continue;
          }
          // The tree against the disk.
          std::vector<std::string> disk;
          r.diskDirs("C:\\", &disk);
          for (const std::string& node : got.tree)
            EXPECT_TRUE(std::find(disk.begin(), disk.end(), node) != disk.end() ||
                        std::find(before.tree.begin(), before.tree.end(), node) != before.tree.end())
                << where << ": the tree gained " << node << ", which the disk lacks";
          if (op.deleted) {
            std::vector<std::string> tree = got.tree;
            std::sort(tree.begin(), tree.end());
            std::sort(disk.begin(), disk.end());
            EXPECT_EQ(tree, disk) << where;
            continue;
          }
          std::string failedAt = r.fp.struckPath();
          if (!failedAt.empty() && failedAt.back() != '\\') failedAt += '\\';
          for (const std::string& dir : disk) {
            bool inTree = std::find(got.tree.begin(), got.tree.end(), dir) != got.tree.end();
            EXPECT_TRUE(inTree || (!failedAt.empty() && below(dir, failedAt))) << where << ": the tree lost " << dir;
          }
        }
      }
    }
  }
  std::printf("injected failures: %d\n", injected);
  EXPECT_GT(injected, 100);
}

}  // namespace
