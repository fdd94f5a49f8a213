// The field editor: one field edited in place on a working copy, and the two
// routines that put a field's text on the screen.
#pragma once

#include <cstdint>

#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/forms/fields.h>

namespace tesk {

// Edits the field whose buffer (not its variable) is given, at a viewport-relative
// column and row. Enter and Esc copy an accepted text back; every other way out keeps
// the old text. advance: running off the end finishes (typing, Right) or leaves
// (skipping fixed positions) the field. Returns the key that ended the edit, End when
// there was nothing to edit.
KeyCode editfield(char* buffer, int16_t column, int16_t row, int16_t width, int16_t advance, CharFilter filter,
                  FieldHook validate);

// count cells of blanks in the current attribute, then count characters of text over
// them; a count below 1 writes nothing.
void showfield(const char* text, int16_t column, int16_t row, int16_t count);
// The same in the highlight colour (palette entry 1); the current attribute stays.
void hilitefield(const char* text, int16_t column, int16_t row, int16_t count);

}  // namespace tesk
