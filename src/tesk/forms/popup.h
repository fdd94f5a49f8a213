/// \file
/// Pop-up messages over whatever is on the screen: a timed message box, a status box
/// that stays, and a caller's routine run over a saved screen.
///
/// Each saves the screen first (savescreen), which ends the program through confatal
/// when there is no memory for the copy.
#pragma once

#include <cstdint>

namespace tesk {

/// Given the formatted text; its result is popcall's.
using PopRoutine = int16_t (*)(char* text);

/// The text, cut to 127 characters, in a box centred on row 10; up to 4 seconds or
/// until a key, which is read and dropped; the screen comes back exactly.
void popmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The same box, left on the screen; only the console state is put back. Returns the
/// cursor-tracking flag as restored.
int16_t popstatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Runs routine on the formatted text with the screen saved around it.
int16_t popcall(PopRoutine routine, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tesk
