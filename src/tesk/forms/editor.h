/// \file
/// The field editor: one field edited in place on a working copy, and the two
/// routines that put a field's text on the screen.
#pragma once

#include <cstdint>

#include <tesk/console/keyboard.h>
#include <tesk/forms/fields.h>

namespace tesk {

/// The keys editfield ends with, as getkey reports them.
namespace editkeys {
///@{

/// Finished, the text accepted and copied back.
constexpr KeyCode enter = 13, esc = 27;
///@}
///@{

/// Left with the old text kept (End: nothing to edit).
constexpr KeyCode f2 = 0x3C00, up = 0x4800, pgup = 0x4900, down = 0x5000, pgdn = 0x5100, end = 0x4F00;
///@}
}  // namespace editkeys

/// Edits the field whose buffer (not its variable) is given, at a viewport-relative
/// column and row. Enter and Esc copy an accepted text back; every other way out keeps
/// the old text. advance: running off the end finishes (typing, Right) or leaves
/// (skipping fixed positions) the field. Returns the key that ended the edit, End when
/// there was nothing to edit.
///
/// The editor works on a working copy of its own; filter and validate are called as
/// fields.h says (null filter: any printable character; null validate: any text, and
/// F1 answers "Could be anything!"). A buffer that is null or released, no memory, or
/// a buffer whose length is not its width when finished: damagecontrol.
KeyCode editfield(char* buffer, int16_t column, int16_t row, int16_t width, int16_t advance, CharFilter filter,
                  FieldHook validate);

/// count cells of blanks in the current attribute, then count characters of text over
/// them; a count below 1 writes nothing.
void showfield(const char* text, int16_t column, int16_t row, int16_t count);
/// The same in the highlight colour (palette entry 1); the current attribute stays.
void hilitefield(const char* text, int16_t column, int16_t row, int16_t count);

}  // namespace tesk
