/// \file
/// The pick list: a framed list of values to choose one from, as a field offers the
/// values it allows. Unlike the bar menu it is not circular, pages, finds an item by
/// its first letters, and can be left with Esc.
#pragma once

#include <cstdint>

namespace tesk {

/// Shows up to 16 of the count items at a time in a frame whose first item row is at
/// column col, row row of the screen (moved, as popmenu moves a menu, so that it fits),
/// the bar on item start, and returns the index of the item chosen, or -1 when the user
/// leaves with Esc (and at once for no items). The screen comes back as it was.
///
/// Up and Down move the bar, PgUp and PgDn a page, Home and End to the ends; printable
/// characters typed in a row move it to the first item starting with them (any case of
/// the ASCII letters), Backspace takes the last one back; Enter chooses. While the
/// program has the mouse on, a click puts the bar on an item and a second click on it
/// (or a double click) chooses it; the wheel moves the list; a click outside the
/// frame is Esc.
int16_t picklist(int col, int row, const char* const* items, int count, int start);

}  // namespace tesk
