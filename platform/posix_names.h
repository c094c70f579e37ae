// The 8.3 view of host names: which host names are DOS names as they stand,
// the aliases of all others, and DOS wildcard matching.
//
// A directory's DOS names are assigned from its complete listing
// (`assignDosNames`): a host name whose upper-case form is a valid 8.3 name
// keeps that form when it is exactly that form, or when no other entry of the
// directory has the same upper-case form. Every other entry gets an alias
// computed from its host bytes alone (see doc/drives.md for the rule), so
// adding or removing siblings does not rename it. Pure functions; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_names.h"

// Whether host name `name` (`length` bytes) is already an exact upper-case DOS
// name, its own DOS form: the quick test of a listing's common case.
bool isExactDosName(const char* name, size_t length);

// Hash candidate `k` (0, 1, ...) of the alias of host name `host` into `out`
// (13 bytes): up to 4 characters of its base, "~", base-36 digits of a hash
// of the host bytes filling the base to 8, and up to 3 characters of its last
// extension, or three more digits when it has none: CMakeLists.txt ->
// "CMAK~3QF.TXT", Documents -> "DOCU~K2P.4XZ". Candidate 0 is the alias of
// the name alone.
void dosAlias(std::string_view host, unsigned k, char* out);

// Assigns the DOS names of one directory's `count` entries (`hosts[i]` the host
// names, unique) into `out[i]`, all distinct. Plain names first (an exact
// upper-case host name wins a case clash; a clash without one gives every
// party an alias); then aliases in the byte order of their host names, each
// taking its first hash candidate (of 4) that no earlier name holds, or else
// the first free numbered alias of its prefix and extension, the prefix
// shortened one character at a time when it has none left. Ends for any
// count, at a cost linear in it (and the sort).
void assignDosNames(const std::string_view* hosts, size_t count, char (*out)[13]);
