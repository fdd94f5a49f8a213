// Each kind's rule for a value: the screen, the import and what goes to the store are
// held to the same one.
#pragma once

#include <string>

#include "formfile.h"

namespace cardfile {

// Checks a value for a field as if typed into it; empty when it would be accepted,
// otherwise why not. text is UTF-8; dates are YYYY-MM-DD, money like 1234.56,
// yes/no Y or N (also yes, no, true, false, 1, 0). The one rule of each kind: the
// screen, the import and what goes to the store are held to it.
std::string checkvalue(const Field& f, const std::string& text);
// The same without the field's bounds.
std::string checkkind(const Field& f, const std::string& text);

// A whole number as the screen reads one: blanks around it, a minus in front, digits;
// one too long to hold is held at the largest. False for anything else.
bool wholenumber(const std::string& text, long long& n);

// Two good values of a field compared: below 0 when a < b (money by cents, digits by
// number, dates as written).
int comparevalues(const Field& f, const std::string& a, const std::string& b);

}  // namespace cardfile
