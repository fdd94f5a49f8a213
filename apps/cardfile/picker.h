// F1's pick list over a choice's or lookup's values. It opens at the first value at or
// after what was typed and reads the values a screenful at a time as the list of
// matches reads records, so that every one of a million is in reach.
#pragma once

#include <optional>
#include <string>

#include "choices.h"

namespace cardfile {

// Up and Down, PgUp and PgDn, Home and End move; typing goes to the first value that
// starts with what was typed (any case), Backspace takes a letter back; Enter, a
// second click or a double click chooses, Esc or a click outside leaves; the wheel
// scrolls. The frame's first row is at col, row (moved so that it fits). Returns the
// value chosen (UTF-8); nothing for Esc or when there are no values. typed is UTF-8;
// width, the columns of values shown. Throws StoreError as the store does.
std::optional<std::string> pickvalue(const Allowed& values, const std::string& typed, int col, int row, int width);

}  // namespace cardfile
