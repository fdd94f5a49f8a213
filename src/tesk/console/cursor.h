/// \file
/// The console cursor and the hardware cursor, the viewport, and clearing in the
/// current attribute. Positions are (x, y), column first, relative to the viewport.
#pragma once

#include <cstdint>

namespace tesk {

/// Moves the BIOS cursor of page 0 to the console cursor (congoto does it itself while
/// tracking is 1).
void consynccursor();
/// Sets the hardware cursor's scan lines; the normal shape stays as it is.
void conshape(int start, int end);
/// Moves the console cursor to column x, row y of the viewport; x and y wrap inside it.
void congoto(int x, int y);
/// Whole 80 x 25 screen: viewport, cursor home, 2000 blanks.
void conclear();
/// Clears from the cursor to the end of its viewport row.
void conclreol();
/// Clears from the cursor to the end of the viewport.
void conclreos();
/// The viewport in absolute screen coordinates, column first.
void congetview(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom);
/// Clamps to the screen; narrower or lower than two cells beeps and takes 1, 1, 78, 23.
void consetview(int left, int top, int right, int bottom);
/// Clears the viewport and homes the cursor in it; the console must be started.
void conclearview();

}  // namespace tesk
