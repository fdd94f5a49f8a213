/// \file
/// Text at the console cursor inside the viewport: characters, strings with colour
/// escapes, formatted text, and scrolling the viewport.
///
/// Text that runs past the viewport's last row scrolls it up, and scrolling without
/// memory for a row ends the program (status 40 up, 39 down).
#pragma once

namespace tesk {

/// The low byte of c is the character; 8, 10, 13 and 127 move the cursor.
void writechar(int c);
/// "^0".."^9" and "^" with codes 234..239 select palette entries 0..15; "^^" writes
/// one caret; "^" before anything else selects entry 0.
void writestr(const char* s);
/// At (x, y) of the viewport, in palette entry 0, the rest of the line cleared; the
/// formatted text is cut to 127 characters.
void printat(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
/// One row up inside the viewport, the freed row blanked. Without memory for a row
/// it ends the program with status 40 (a message on standard output).
void scrollup();
/// One row down, the same; status 39 without memory.
void scrolldown();

}  // namespace tesk
