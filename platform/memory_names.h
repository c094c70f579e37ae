// The 8.3 name rules of the in-memory platform: which texts are DOS names,
// how names and search patterns compare, and which entries a search's
// attribute set lets through. Pure functions, no state. (The POSIX platform
// has its own copy in posix_names; the platform contract test keeps the two
// in step.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace memory_names {

// The 11-byte blank-padded form in which DOS compares names and patterns.
using Fcb = std::array<char, 11>;

char upper(char c);
// A character DOS names may hold (after upper-casing): A-Z 0-9 and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool isNameChar(unsigned char c);
// `part` as an upper-case 8.3 name ("A.B", "ABC"): base 1-8 and extension
// 0-3 name characters; a final "." is dropped ("A." is A, "A.B." is A.B). False for
// anything else, "." and ".." included.
bool toDosName(std::string_view part, std::string* out);
// The FCB form of a stored name; "." and ".." are padded like names.
Fcb fcbName(const char* name);
// The FCB form of a search pattern, "*" filling the rest of its field with
// "?" (what follows a "*" in the same field is ignored). False for an empty
// base, a field too long, a second dot or a character no name may hold; a
// final "." is dropped as in names.
// "." and ".." are patterns for the entries of that name.
bool fcbPattern(std::string_view pattern, Fcb* out);
// "?" in the pattern matches any byte, the blank padding included, so "A?"
// matches "A" as on DOS.
bool fcbMatch(const Fcb& pattern, const Fcb& name);
// Hidden, system and directory entries pass only when the search asks for
// each of their bits; read-only and archive never hide an entry.
bool attributesAllow(uint8_t entry, uint8_t mask);

}  // namespace memory_names
