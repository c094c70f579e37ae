// The 8.3 name rules: the POSIX platform's (posix_names) against the
// in-memory platform's (memory_names), which must agree; and the aliases and
// the name assignment of a directory (every entry gets a valid DOS name, no
// two the same, plain names kept where they are unique). Input: host names
// separated by NUL.
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/memory_names.h"
#include "platform/posix_names.h"

namespace {

bool validDosName(const char* name) {
  char again[13];
  return toDosName(name, again) && std::strcmp(again, name) == 0;
}

void checkOne(const std::string& text) {
  char posix[13] = {};
  std::string memory;
  bool a = text.size() <= 64 && toDosName(text, posix, true);
  bool b = text.size() <= 64 && memory_names::toDosName(text, &memory);
  fuzzCheck(a == b, "toDosName: the platforms disagree", text, a ? posix : memory);
  if (a) {
    fuzzCheck(memory == posix, "toDosName: different names", posix, memory);
    fuzzCheck(validDosName(posix), "toDosName gives a valid name", text, posix);
    char fcb[11];
    fcbForm(posix, fcb);
    memory_names::Fcb other = memory_names::fcbName(posix);
    fuzzCheck(std::memcmp(fcb, other.data(), 11) == 0, "FCB forms differ", posix);
  }
  char plain[13];
  bool exact = toDosName(text, plain) && text == plain;
  fuzzCheck(isExactDosName(text.data(), text.size()) == exact, "isExactDosName", text);

  if (text != "." && text != "..") {
    char posixPattern[11];
    memory_names::Fcb memoryPattern;
    bool p = fcbPattern(text, posixPattern);
    bool q = memory_names::fcbPattern(text, &memoryPattern);
    fuzzCheck(p == q, "fcbPattern: the platforms disagree", text);
    if (p) fuzzCheck(std::memcmp(posixPattern, memoryPattern.data(), 11) == 0, "fcbPattern: different forms", text);
  }

  for (unsigned k = 0; k < 3; ++k) {
    char alias[13];
    dosAlias(text, k, alias);
    fuzzCheck(validDosName(alias), "an alias is a valid DOS name", text, alias);
    fuzzCheck(std::strchr(alias, '~') != nullptr, "an alias holds a tilde", text, alias);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::vector<std::string> parts = splitInput(data, size, 256);
  std::set<std::string> unique;
  for (const std::string& p : parts) {
    checkOne(p);
    // Host names are unique in a directory and never empty, "." or "..".
    if (!p.empty() && p != "." && p != ".." && p.find('/') == std::string::npos) unique.insert(p);
  }

  std::vector<std::string_view> hosts(unique.begin(), unique.end());
  std::vector<char[13]> names(hosts.size());
  assignDosNames(hosts.data(), hosts.size(), names.data());
  std::set<std::string> seen;
  std::set<std::string> forms;  // upper-case forms held by more than one host
  {
    std::set<std::string> once;
    for (std::string_view h : hosts) {
      char f[13];
      if (toDosName(h, f) && !once.insert(f).second) forms.insert(f);
    }
  }
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::string host(hosts[i]);
    fuzzCheck(validDosName(names[i]), "assigned name is valid", host, names[i]);
    fuzzCheck(seen.insert(names[i]).second, "assigned names are unique", host, names[i]);
    char f[13];
    // A valid name that no other entry shares keeps its form.
    if (toDosName(host, f) && !forms.count(f)) fuzzCheck(std::strcmp(f, names[i]) == 0, "plain name kept", host);
    // An exact upper-case name always keeps itself.
    if (isExactDosName(host.data(), host.size())) fuzzCheck(host == names[i], "exact name kept", host, names[i]);
  }
  return 0;
}
