// What a program's entry point does with the texts a Linux process starts
// with: arguments and option variables arrive in UTF-8, while every text
// inside the programs is CP437.
#pragma once

#include <initializer_list>

// Converts every argument after the program name, and the values of the
// named environment variables, from UTF-8 to CP437 in place (a text that is
// not UTF-8, or has a character without a CP437 form, stays as it is). A
// word that may be a host path (it begins with "/", "./", "../" or "~/")
// stays as it is: the host names its directories in UTF-8.
void argumentsToCp437(int argc, char** argv, std::initializer_list<const char*> variables);
