/// \file
/// The bar menu: a framed list with a moving highlight, circular, chosen with Enter.
///
/// The arrows (and the keypad digits 2, 4, 6, 8) move the bar, Home goes to the first
/// item, Enter chooses; any other key pops up a reminder. There is no other way out.
/// While the program has the mouse on, a click on an item chooses it and the wheel
/// moves the bar.
#pragma once

#include <cstdint>

#include <tesk/console/keyboard.h>

namespace tesk {

/// Draws the menu with its top-left item at column col, row row of the screen and
/// returns the index of the item chosen with Enter. Leaves its window on the screen,
/// the viewport on it, the cursor hidden and tracking off; call it through popmenu.
/// Needs at least one item: with none it returns -1 at once.
int16_t barmenu(int col, int row, const char* const* items, int count);
/// barmenu moved so that it fits the screen, with the screen saved and put back.
int16_t popmenu(int col, int row, const char* const* items, int count);

/// A key line that popmenu (and recordmenu, endmenu, the state and yes/no lists) shows
/// on the bottom row while its menu is up, in palette entry 2, for a program whose
/// screens each show their keys there; the row comes back with the screen. The text is
/// kept, not copied: null (as formsrestart leaves it) leaves the bottom row alone.
void menukeyline(const char* line);

/// Returned by barmenu (and popmenu, recordmenu, endmenu) for one of the menuexitkeys.
constexpr int16_t menuexit = -2;
/// Keys that end a bar menu at once with menuexit, for a program's own commands; at
/// most 8, none after a count of 0 (as formsrestart leaves it). The keys are copied.
/// key::mouse among them makes the wheel end the menu (lastmouse says which way) where
/// it would move the bar; clicks still choose.
void menuexitkeys(const KeyCode* keys, int count);
/// The key that ended the last menu with menuexit.
KeyCode menuexitkey();

}  // namespace tesk
