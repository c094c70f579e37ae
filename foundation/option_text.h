// The option text: the environment variable's options followed by the
// command-line arguments, each piece followed by one blank, in one static
// buffer of 1,024 bytes that the program keeps for its whole run.
#pragma once

// `firstName`/`secondName`: "kiv"/"KIV" or "tav"/"TAV"; the look-up is exact
// and the second name is tried only when the first is unset. Arguments that
// do not fit are dropped; an environment value that does not fit is cut
// after its last whole word that fits (a value of one overlong word is left
// out), so that no option is cut into a different one. The environment is
// read through platform(). `dropped`, when given, receives the first
// dropped argument that is a name word (one that does not begin with '/',
// '-' or '+'), or nullptr.
char* assembleOptionText(int argc, char** argv, const char* firstName, const char* secondName,
                         const char** dropped = nullptr);
