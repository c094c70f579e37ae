// The real kiv in a detached tmux session, for the browser figures: keys go
// in with send-keys, the screen comes back with capture-pane, and a run is
// timed from the key to the first screen that shows the command's result.
// The screen is read every half millisecond or so, which the figures
// include (about 1-3 ms per wait); a figure that must resolve less is
// measured in-process instead.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A shell word for `text` in single quotes.
inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class TmuxSession {
 public:
  // Every session has a server of its own: a new one never meets the
  // server of the session before it while that one is still going away.
  explicit TmuxSession(const std::string& command)
      : tmux_("tmux -L kivbench" + std::to_string(getpid()) + "-" + std::to_string(serial()++) + " -f /dev/null") {
    ok_ = std::system(
              (tmux_ + " new-session -d -x 80 -y 25 -s kiv " + shellQuoted(command) + " 2>/dev/null").c_str()) == 0;
  }
  ~TmuxSession() { std::system((tmux_ + " kill-server 2>/dev/null").c_str()); }
  bool ok() const { return ok_; }

  std::string screen() { return commandOutput(tmux_ + " capture-pane -p -t kiv 2>/dev/null"); }
  void keys(const char* names) { std::system((tmux_ + " send-keys -t kiv " + names).c_str()); }

  // Waits until the screen holds `text` (or no longer does); false after
  // `seconds`. Only a screen that shows the browser's title counts: a
  // capture that failed or came too early says nothing.
  bool waitFor(const std::string& text, bool present = true, double seconds = 60) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      std::string now = screen();
      if (now.find("KIV V2.22g") != std::string::npos && (now.find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }

 private:
  static int& serial() {
    static int n = 0;
    return n;
  }
  std::string tmux_;
  bool ok_ = false;
};

}  // namespace bench
