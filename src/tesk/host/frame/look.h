/// \file
/// How a PC attribute and a PC glyph look on a terminal.
#pragma once

#include <cstdint>

namespace tesk {

/// The colours a terminal shows. mono is the monochrome adapter's look; nocolour a colour
/// adapter's attributes on a terminal without colour, read by brightness as a monochrome
/// display shows a colour program.
enum class Depth : uint8_t { mono, colours8, colours16, colours256, nocolour };
/// A cell's rendition on the terminal. Colours are terminal colour numbers (-1: none).
struct CellLook {
    int16_t fg = -1;  ///< foreground colour
    int16_t bg = -1;  ///< background colour
    ///@{
    /// The renditions.
    bool bold = false, underline = false, reverse = false, blink = false, invisible = false;
    ///@}
    bool operator==(const CellLook&) const = default;  ///< the same rendition
};
/// How a PC attribute looks at a depth.
CellLook celllook(uint8_t attr, Depth depth);
/// The xterm-256 index nearest to each of the PC's 16 colours (outside the first 16,
/// which the user's theme may have changed).
int xterm256(uint8_t pc);
/// The glyph a cell shows in code page `page` (437 for one we do not know): code 0,
/// the space and 0xFF are all blanks on the screen.
char32_t screenglyph(uint8_t code, int page = 437);
/// The ANSI colour (red 1, green 2, blue 4) of a PC colour (blue 1, green 2, red 4).
int ansicolour(uint8_t pc);

}  // namespace tesk
