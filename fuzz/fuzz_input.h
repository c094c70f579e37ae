// What the fuzz targets share: splitting the fuzzer's bytes into texts, and
// a check that aborts (so that libFuzzer reports the input) with a message.
//
// The targets are libFuzzer entry points (LLVMFuzzerTestOneInput); each file
// names what it feeds and which properties it checks beyond "no crash, no
// sanitizer report". Their seed inputs live in fuzz/corpus/<target>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The input cut at every NUL byte into at most `most` texts (the last one
// keeps the rest, NULs dropped), so a target can take several strings.
inline std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t most) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (parts.size() < most) parts.emplace_back();
      continue;
    }
    parts.back() += static_cast<char>(data[i]);
  }
  return parts;
}

// Aborts with `what` and the texts when `ok` is false.
inline void fuzzCheck(bool ok, const char* what, const std::string& a = {}, const std::string& b = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n  [%s]\n  [%s]\n", what, a.c_str(), b.c_str());
  std::abort();
}
