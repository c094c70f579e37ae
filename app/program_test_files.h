// What the tests that run the real programs share: where the built programs
// are, and whole files read and written as bytes.
#pragma once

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
