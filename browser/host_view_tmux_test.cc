// The browser's host view in a real terminal: the real kiv in tmux on a
// home as Linux users have it, screens read back as text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/tmux_fixture.h"

namespace {

namespace fs = std::filesystem;

class HostViewTmuxTest : public TmuxFixture {
 protected:
  // XDG folders, a project with a long node_modules chain, blanks and UTF-8
  // (narrow and wide) below the fixture's drive.
  void makeHome() {
    fs::path home = dir_ + "/drive";
    for (const char* d :
         {"Desktop", "Documents/my-project-2024/src",
          "Documents/my-project-2024/node_modules/@babel/plugin-transform-modules-commonjs/lib", "Downloads", "Music",
          "Pictures/Caf\xC3\xA9 Pl\xC3\xA4ne", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", ".config/kiv"})
      fs::create_directories(home / d);
  }
  // kiv in `start` (below the drive) with the options of the `kiv`
  // variable; true once its screen shows.
  bool startIn(const std::string& start, const std::string& variable) {
    return launchScript("cd '" + dir_ + "/drive/" + start +
                        "' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 DOSDRIVES='C=" + dir_ + "/drive' KIV_CWD_FILE='" + dir_ +
                        "/cwd' kiv='" + variable + "' KIV= '" + kiv_ + "'; " + finish("$?")) &&
           waitFor("KIV V2.22g");
  }
  // A screen with the temporary directory's name as /tmp/kiv-tmux-XXXXXX
  // (as long as the real one, so that the layout stays).
  std::string shown(std::string text) const {
    const std::string fixed = "/tmp/kiv-tmux-XXXXXX";
    for (size_t at; (at = text.find(dir_)) != std::string::npos;) text.replace(at, dir_.size(), fixed);
    return text;
  }
  // The names in `dir`, byte for byte.
  static std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  static bool holds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
      if (n == name) return true;
    return false;
  }
  // `text` (UTF-8) typed as the terminal's bytes.
  void typeUtf8(const std::string& text) {
    std::string hex;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : text) {
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
      hex += ' ';
    }
    bytes(hex);
  }
  // The screen once it has settled on `text`.
  std::string screenWith(const std::string& text) {
    EXPECT_TRUE(waitFor(text)) << screen();
    return screen();
  }
};

// The screens as text, the temporary directory's name as /tmp/kiv-tmux-XXXXXX.
TEST_F(HostViewTmuxTest, BrowsesCreatesAndSwitchesBackOnARealisticHome) {
  makeHome();
  if (!startIn("Documents/my-project-2024/src", "/s")) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  std::string dos = screenWith("\\SRC\\──");
  EXPECT_NE(dos.find("DOCU~K2J.TG7───MY-P~XB8.KUB─┬─NODE~XTY.VR6───@BABEL───PLUG~QF3.CZI───LIB"), std::string::npos)
      << dos;
  keys("C-n");
  std::string host = screenWith("/drive/Documents/my-project-2024/src──");
  EXPECT_EQ(
      shown(host),
      "──────────────────────────────────────────KIV V2.22g (C:)───────────────────────────────────────────\n"
      "───/tmp/kiv-tmux-XXXXXX/drive─┬─.config─────kiv\n"
      "                              ├─Desktop\n"
      "                              ├─Documents───my-project-2024─┬─node_modules───@babel───plugin-transfo\n"
      "                              │                             └─src\n"
      "                              ├─dos\n"
      "                              ├─Downloads\n"
      "                              ├─games\n"
      "                              ├─Music\n"
      "                              ├─Pictures────Café Pläne\n"
      "                              ├─work──────┬─doc\n"
      "                              │           └─src\n"
      "                              └─日本語\n" +
          std::string(16, '\n') +
          "/tmp/kiv-tmux-XXXXXX/drive/Documents/my-project-2024/src────────────────────────────────────────────\n");
  // Back to the DOS view: the screen it showed, byte for byte.
  keys("C-n");
  EXPECT_EQ(screenWith("\\SRC\\──"), dos);

  // Type-ahead by a Linux name, in the host view; Right and Left scroll the
  // deep directory into view.
  keys("C-n");
  screenWith("/my-project-2024/src──");
  keys("-l plugin-transform");
  keys("Enter");
  screenWith("/@babel/plugin-transform-modules-co\n");
  keys("Right Left");
  std::string found = screenWith("──@babel───plugin-transform-modules-commonjs───lib\n");
  EXPECT_NE(shown(found).find("/tmp/kiv-tmux-XXXXXX/drive/Documents/my-project-2024/node_modules/@babel/"
                              "plugin-transform-modules-co\n"),
            std::string::npos)
      << found;

  // Ins: a directory with a long lower-case name with blanks, as typed.
  keys("IC");
  screenWith("neues Verzeichnis:");
  keys("-l 'notes from the meeting on the new build'");
  keys("Enter");
  keys("Up Down");
  std::string made = screenWith("└─notes from the meeting on the new build\n");
  EXPECT_NE(made.find("plugin-transform-modules-commonjs─┬─lib\n"), std::string::npos) << made;
  fs::path project = dir_ + "/drive/Documents/my-project-2024";
  EXPECT_TRUE(fs::is_directory(
      project / "node_modules/@babel/plugin-transform-modules-commonjs/notes from the meeting on the new build"));
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  // The tree file keeps its host name.
  std::string tree = readFile(dir_ + "/.local/state/kiv/DIRTREEC.KIV") + readFile(dir_ + "/drive/DIRTREEC.KIV");
  EXPECT_NE(tree.find(" h=notes\\x20from\\x20the\\x20meeting\\x20on\\x20the\\x20new\\x20build\n"), std::string::npos)
      << tree;
}

// Ins and F5 in the host view take what the terminal types beyond CP437:
// Greek, CJK and a Czech letter, blanks between them; the directory on the
// disk has exactly those bytes, the box and the tree show the name.
TEST_F(HostViewTmuxTest, InsAndF5TakeUtf8NamesAsTyped) {
  makeHome();
  if (!startIn("Documents", "/n /s")) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  screenWith("/drive/Documents──");
  const std::string made =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xE6\x97\xA5\xE6\x9C\xAC "
      "Dvo\xC5\x99\xC3\xA1k";  // Ελληνικά 日本 Dvořák
  keys("IC");
  screenWith("neues Verzeichnis:");
  typeUtf8(made);
  std::string box = screenWith("│ " + made + " ");
  EXPECT_NE(box.find("│ neues Verzeichnis:"), std::string::npos) << box;
  keys("Enter");
  std::string tree = screenWith("─" + made + "\n");
  EXPECT_NE(tree.find("/drive/Documents/" + made + "──"), std::string::npos) << tree;
  fs::path documents = dir_ + "/drive/Documents";
  EXPECT_TRUE(holds(namesIn(documents), made));

  // F5 on Music: the field starts with "Music"; it becomes a name with
  // blanks, an umlaut CP437 has and characters it lacks.
  const std::string renamed = "Musik und H\xC3\xB6rspiele \xE9\x9F\xB3\xE6\xA5\xBD";  // Musik und Hörspiele 音楽
  keys("-l Music");
  keys("Enter");
  screenWith("/drive/Music──");
  keys("F5");
  EXPECT_NE(screenWith("Umbenennen in:").find("│ Music "), std::string::npos) << screen();
  keys("End BSpace BSpace BSpace BSpace BSpace");
  typeUtf8(renamed);
  screenWith("│ " + renamed + " ");
  keys("Enter");
  std::string after = screenWith("/drive/" + renamed + "──");
  EXPECT_NE(after.find("├─" + renamed + "\n"), std::string::npos) << after;
  std::vector<std::string> top = namesIn(dir_ + "/drive");
  EXPECT_TRUE(holds(top, renamed));
  EXPECT_FALSE(holds(top, "Music"));

  // Ctrl-Del asks by the host path; "ja" deletes it from the disk.
  keys("C-DC");
  std::string question = screenWith("Verzeichnis:");
  EXPECT_NE(question.find("/drive/" + renamed + " "), std::string::npos) << question;
  keys("j Enter");
  waitForGone("/drive/" + renamed + "──");
  EXPECT_FALSE(holds(namesIn(dir_ + "/drive"), renamed));
  EXPECT_EQ(screen().find(renamed), std::string::npos) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

// Type-ahead in the host view by characters CP437 lacks: CJK, a path of
// Greek names, a Czech letter after Latin ones; the search box shows what
// is typed, the bar lands on the directory, and Enter hands it over. In the
// DOS view F4 then starts empty: it could not show the remembered text.
TEST_F(HostViewTmuxTest, TypeAheadFindsUtf8Names) {
  makeHome();
  const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";  // Ελληνικά
  const std::string notes =
      "\xCE\xA3\xCE\xB7\xCE\xBC\xCE\xB5\xCE\xB9\xCF\x8E\xCF\x83\xCE\xB5\xCE\xB9\xCF\x82";  // Σημειώσεις
  const std::string dvorak = "Dvo\xC5\x99\xC3\xA1k";                                       // Dvořák
  fs::create_directories(dir_ + "/drive/Documents/" + greek + "/" + notes);
  fs::create_directories(dir_ + "/drive/Music/" + dvorak);
  if (!startIn("Downloads", "/n /s")) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  screenWith("/drive/Downloads──");
  typeUtf8("\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
  std::string box = screenWith("│ \xE6\x97\xA5\xE6\x9C\xAC ");
  EXPECT_NE(box.find("│ Verzeichnissuche:"), std::string::npos) << box;
  keys("Enter");
  screenWith("/drive/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E──");  // 日本語

  typeUtf8(greek + "/" + notes.substr(0, 6));
  screenWith("│ " + greek + "/" + notes.substr(0, 6) + " ");
  keys("Enter");
  screenWith("/drive/Documents/" + greek + "/" + notes + "──");

  typeUtf8("dvo\xC5\x99");  // dvoř
  keys("Enter");
  screenWith("/drive/Music/" + dvorak + "──");

  keys("C-n");
  screenWith("C:\\MUSIC\\");
  keys("F4");
  box = screenWith("Verzeichnissuche:");
  size_t prompt = box.find("│ Verzeichnissuche:");
  ASSERT_NE(prompt, std::string::npos) << box;
  size_t field = box.find('\n', box.find('\n', prompt) + 1) + 1;
  EXPECT_NE(box.substr(field, box.find('\n', field) - field).find("│" + std::string(24, ' ') + "│"), std::string::npos)
      << box;  // empty
  EXPECT_EQ(box.find("dvo"), std::string::npos) << box;
  keys("Escape");
  waitForGone("Verzeichnissuche:");
  keys("Enter");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/Music/" + dvorak + std::string(1, '\0'));
}

// F9 and F10 in the host view name the directory by its host path: whole
// when it fits the line's 60 cells, else its end after "…".
TEST_F(HostViewTmuxTest, StatisticsShowTheHostPath) {
  makeHome();
  fs::path lib = dir_ + "/drive/Documents/my-project-2024/node_modules/@babel/plugin-transform-modules-commonjs";
  for (const char* f : {"index.js", "index.d.ts", "README.md"}) std::ofstream(lib / f) << "module.exports = {};\n";
  if (!startIn("Pictures/Caf\xC3\xA9 Pl\xC3\xA4ne", "/n /s"))
    GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  screenWith("/drive/Pictures/Caf\xC3\xA9 Pl\xC3\xA4ne──");
  keys("F10");
  std::string box = shown(screenWith("Zeitliche Verteilung"));
  EXPECT_NE(box.find("│ /tmp/kiv-tmux-XXXXXX/drive/Pictures/Caf\xC3\xA9 Pl\xC3\xA4ne                "),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("│ und Unterverzeichnisse "), std::string::npos) << box;
  keys("Enter");
  waitForGone("Zeitliche Verteilung");
  keys("-l plugin-transform");
  keys("Enter");
  screenWith("/@babel/plugin-transform-modules-co\n");
  keys("F9");
  box = screenWith("Zeitliche Verteilung");
  EXPECT_NE(box.find("│ …-2024/node_modules/@babel/plugin-transform-modules-commonjs "), std::string::npos) << box;
  EXPECT_NE(box.find("│ *.*                                3 /      0 "), std::string::npos) << box;
  keys("Enter");
  waitForGone("Zeitliche Verteilung");
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

// The kiv variable's /n starts the browser in the host view; Ctrl-N then
// shows the DOS names.
TEST_F(HostViewTmuxTest, TheVariableStartsInTheHostView) {
  makeHome();
  if (!startIn("Music", "/n /s")) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  std::string host = screenWith("/drive/Music──");
  EXPECT_NE(host.find("├─Pictures────Café Pläne\n"), std::string::npos) << host;
  keys("C-n");
  EXPECT_NE(screenWith("C:\\MUSIC\\──").find("├─PICTURES───────CAFP~V29.W44\n"), std::string::npos) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

}  // namespace
