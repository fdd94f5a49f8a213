// The terminal's terminfo entry, read through the terminfo library alone. Its header
// defines a macro for every capability name, so it stays inside terminfo.cpp.
#pragma once

#include <string>

#include <tesk/host/frame/framewriter.h>

namespace tesk::terminfo {

// Loads the entry for term: 1 loaded, 0 no such terminal type, -1 no terminfo database.
int setup(const char* term, int fd);
// A string capability (nullptr: absent), a flag, a number (-1: absent).
const char* string(const char* name);
bool flag(const char* name);
int number(const char* name);
// A string capability without its padding; empty when absent.
std::string get(const char* name);

}  // namespace tesk::terminfo

namespace tesk {

// The capabilities of the terminal terminfo was set up for, in the character set of
// the locale (LC_CTYPE); nocolour keeps the monochrome look whatever the terminal can show.
TermCaps terminfocaps(bool nocolour);

}  // namespace tesk
