// The case fold a search compares by, the same in every engine and in the lists.
#pragma once

#include <string>

namespace cardfile {

// Case folded for searching: every alphabet's capitals made small, by Unicode's simple
// case mapping (Greek's final sigma and Turkish's dotless i as their alphabets' others).
// Copies made by an earlier fold are made again, once, when the database is opened.
std::string fold(const std::string& utf8);

}  // namespace cardfile
