// The designer's screen: the page in the view's colours with its fields and block, the
// status row, and the page as the program that reads it shows it (F9, pictures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace screendesign {

using Cells = std::vector<uint16_t>;  // character in the low byte, attribute in the high
inline uint16_t cell(uint8_t ch, uint8_t a) { return uint16_t(ch | a << 8); }

// The monochrome attribute's palette entry, or -1 for any other attribute.
int monoentry(uint8_t a);
// How a program reading the image shows an attribute on a colour display: each
// monochrome attribute its palette entry's colour, anything else entry 0's.
uint8_t programcolour(uint8_t a);
// The monochrome display's look drawn in colours.
uint8_t monolook(uint8_t a);
// Whether the screen is the monochrome adapter's.
bool monoadapter();
// The view's colour for a stored attribute.
uint8_t shown(const Editor& e, uint8_t a);
// "70 reverse", "1E yellow on blue" ...
std::string attrtext(uint8_t a);
// s cut or filled with spaces to n characters.
std::string padded(const std::string& s, size_t n);

// The page as the program that reads it writes it, in monochrome attributes; and
// exactly as it shows it, in the monochrome look or in colour.
Cells programimage(const Editor& e);
Cells programcells(const Editor& e, bool mono);
void putcells(const Cells& cells);
// The designer's screen and its cursor; the note said, it is cleared.
void draw(Editor& e);
// A PNG of what programcells shows, beside the document's file; said in the note, or
// in a message when it cannot be written.
void picture(Editor& e);

}  // namespace screendesign
