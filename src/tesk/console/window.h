/// \file
/// Framed windows: a cleared rectangle inside a double-line frame that becomes the
/// viewport. Closed by restoring the screen saved before it was opened.
#pragma once

namespace tesk {

/// The inner rectangle in absolute screen coordinates, column first.
void framewindow(int left, int top, int right, int bottom);

}  // namespace tesk
