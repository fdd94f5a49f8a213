/// \file
/// The field editor's help box: a fixed table of lines in the top-left corner.
#pragma once

namespace tesk {

/// Fifteen lines in code page 437 with colour escapes, then a null.
extern const char* const helptable[16];

/// Shows the table over the screen for up to 20 seconds or until a key, which is read
/// and dropped, then puts the screen back. Without memory for the screen copy:
/// confatal.
void helpbox();

}  // namespace tesk
