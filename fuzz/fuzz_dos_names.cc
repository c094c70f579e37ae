// The 8.3 name rules that both platforms share (dos_names): a name is valid,
// and a name as a pattern matches itself; and the aliases and the name
// assignment of a directory (every entry gets a valid DOS name, no
// two the same, plain names kept where they are unique). Input: host names
// separated by NUL.
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/dos_names.h"
#include "platform/posix_names.h"

namespace {

bool validDosName(const char* name) {
  char again[13];
  return toDosName(name, again) && std::strcmp(again, name) == 0;
}

void checkOne(const std::string& text) {
  char name[13] = {};
  if (text.size() <= 64 && toDosName(text, name, true)) {
    fuzzCheck(validDosName(name), "toDosName gives a valid name", text, name);
    char fcb[11], pattern[11];
    fcbForm(name, fcb);
    fuzzCheck(fcbPattern(name, pattern) && std::memcmp(fcb, pattern, 11) == 0, "a name is its own pattern", name);
    fuzzCheck(fcbMatch(pattern, fcb), "a name matches itself", name);
  }
  char plain[13];
  bool exact = toDosName(text, plain) && text == plain;
  fuzzCheck(isExactDosName(text.data(), text.size()) == exact, "isExactDosName", text);
  const std::string terminated(text.c_str());  // up to its first NUL, as a listing holds a name
  bool measuredExact;
  fuzzCheck(measureName(terminated.c_str(), &measuredExact) == terminated.size() &&
                measuredExact == isExactDosName(terminated.data(), terminated.size()),
            "measureName", text);

  char pattern[11];
  if (fcbPattern(text, pattern)) {
    for (int i = 0; i < 11; ++i)
      fuzzCheck(pattern[i] == ' ' || pattern[i] == '?' || isDosNameChar(static_cast<unsigned char>(pattern[i])),
                "a pattern holds name characters, ? and blanks", text);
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
