// The real kiv in a detached tmux session, for the browser figures: keys go
// in with send-keys, the screen comes back with capture-pane, and a run is
// timed from the key to the first screen that shows the command's result.
// The screen is read every half millisecond or so, which the figures
// include (about 1-3 ms per wait); a figure that must resolve less is
// measured in-process instead.
#pragma once

#include <unistd.h>

#include <cstring>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
  // Ends the session and waits (up to 30 s) until every process of its pane
  // has gone: a kiv that hangs up saves its changed tree file on the way
  // out, and a tree file written for the next run must not be overwritten
  // by it.
  ~TmuxSession() {
    std::vector<pid_t> pids;
    std::string pane = commandOutput(tmux_ + " list-panes -t kiv -F '#{pane_pid}' 2>/dev/null");
    if (pid_t p = static_cast<pid_t>(std::atol(pane.c_str())); p > 0) descendants(p, &pids);
    std::system((tmux_ + " kill-server 2>/dev/null").c_str());
    auto end = Clock::now() + std::chrono::seconds(30);
    for (pid_t p : pids)
      while (Clock::now() < end && running(p)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
  // Whether process `p` still runs (a zombie has ended: nobody may reap it).
  static bool running(pid_t p) {
    FILE* f = std::fopen(("/proc/" + std::to_string(p) + "/stat").c_str(), "r");
    if (!f) return false;
    char text[512] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(text, ')');
    return n > 0 && close && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
  }
  // `p` and the processes below it, from /proc.
  static void descendants(pid_t p, std::vector<pid_t>* out) {
    out->push_back(p);
    std::string path = "/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return;
    std::vector<pid_t> children;
    for (long c; std::fscanf(f, "%ld", &c) == 1;) children.push_back(static_cast<pid_t>(c));
    std::fclose(f);
    for (pid_t c : children) descendants(c, out);
  }
  static int& serial() {
    static int n = 0;
    return n;
  }
  std::string tmux_;
  bool ok_ = false;
};

}  // namespace bench
