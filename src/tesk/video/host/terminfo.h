// The terminal's terminfo entry, read through the terminfo library alone. Its header
// defines a macro for every capability name, so it stays inside terminfo.cpp.
#pragma once

#include <string>

namespace tesk::terminfo {

// Loads the entry for term: 1 loaded, 0 no such terminal type, -1 no terminfo database.
int setup(const char* term, int fd);
// A string capability (nullptr: absent), a flag, a number (-1: absent).
const char* string(const char* name);
bool flag(const char* name);
int number(const char* name);
// A string capability as sent, with its parameters and without its padding ($<5>),
// which only tputs understands; empty when absent.
std::string get(const char* name);
std::string param(const std::string& cap, int a, int b = 0);
// Padding taken out of a string.
std::string stripped(const char* cap);

}  // namespace tesk::terminfo
