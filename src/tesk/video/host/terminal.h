/// \file
/// The terminal host: a program run on the user's terminal.
#pragma once

#include <cstdint>

namespace tesk {

/// Runs the program on the controlling terminal (/dev/tty, on its alternate screen)
/// and exits with its status; never returns. The environment picks the adapter
/// (TESK_ADAPTER, TESK_ROWS, NO_COLOR). Without a terminal, or with a TERM that cannot
/// place the cursor, it ends at once with a message on standard error and status 2.
/// Ctrl-C ends the program with status 130; the terminal is given back on every way out.
int terminalmain(int (*program)());

// How a PC attribute looks on a terminal of a given colour depth. Colours are terminal
// colour numbers (-1: none, the monochrome look).
enum class Depth : uint8_t { mono, colours8, colours16, colours256 };
struct CellLook {
    int16_t fg = -1, bg = -1;
    bool bold = false, underline = false, reverse = false, blink = false, invisible = false;
    bool operator==(const CellLook&) const = default;
};
CellLook celllook(uint8_t attr, Depth depth);
// The xterm-256 index nearest to each of the PC's 16 colours (outside the first 16,
// which the user's theme may have changed).
int xterm256(uint8_t pc);
// The glyph a cell shows: code 0, the space and 0xFF are all blanks on the screen.
char32_t screenglyph(uint8_t code);
// The ANSI colour (red 1, green 2, blue 4) of a PC colour (blue 1, green 2, red 4).
int ansicolour(uint8_t pc);

}  // namespace tesk
