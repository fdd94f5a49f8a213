// The clerk's status line: the one fact that holds now of what is on the screen
// (another clerk changed or deleted the record, ...), on the row above the key line.
// Every fact goes through here: a new one takes the place of the one before, and
// clearfact takes it away once it no longer holds, giving the row back as it was.
#pragma once

#include <string>

namespace cardfile {

// text is UTF-8, shown in the screen's code page, cut to the row.
void sayfact(const std::string& text);
void clearfact();
// Whether the status line shows this fact now.
bool saying(const std::string& text);

}  // namespace cardfile
