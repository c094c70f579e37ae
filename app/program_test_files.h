// What the tests that run the real programs share: where the built programs
// are, whole files read and written as bytes, a command's output, and a tree
// of more directories than a 16-bit index counts.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The build directory (KIV_BINARY_DIR in the environment, else the one the
// test was built in); the programs are app/kiv and finder/tav below it.
inline std::string binaryDir() {
  const char* env = std::getenv("KIV_BINARY_DIR");
  return env ? env : KIV_BINARY_DIR;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// What `command` (run by /bin/sh) writes to its standard output. `status`,
// when given, takes pclose's status, or -1 when the command did not start.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (status) *status = -1;
  if (!pipe) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Where a test makes a large tree: memory (/dev/shm) when it takes one,
// since making and removing tens of thousands of directories on a loaded
// disk can take half a minute; else the temporary directory.
inline std::filesystem::path scratchDirectory(const std::string& name) {
  std::error_code e;
  std::filesystem::path shm = std::filesystem::path("/dev/shm") / name;
  if (std::filesystem::create_directory(shm, e) && !e) return shm;
  std::filesystem::path tmp = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(tmp, e);
  return tmp;
}

// `top` directories d00, d01, ... below `dir`, each with `each` directories
// e000, e001, ..., and LASTDIR below the very last one: top * (each + 1) + 1
// directories, made with one mkdirat each. The path of LASTDIR relative to
// `dir`, or "" when a directory could not be made.
inline std::string makeWideTree(const std::filesystem::path& dir, int top, int each) {
  std::filesystem::create_directories(dir);
  char name[16];
  std::string last;
  for (int a = 0; a < top; ++a) {
    std::snprintf(name, sizeof name, "d%02d", a);
    std::string upper = name;
    if (mkdir((dir / upper).c_str(), 0755) != 0) return "";
    int fd = open((dir / upper).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return "";
    for (int b = 0; b < each; ++b) {
      std::snprintf(name, sizeof name, "e%03d", b);
      if (mkdirat(fd, name, 0755) != 0) {
        close(fd);
        return "";
      }
    }
    close(fd);
    last = upper + "/" + name;
  }
  if (mkdir((dir / last / "lastdir").c_str(), 0755) != 0) return "";
  return last + "/lastdir";
}
