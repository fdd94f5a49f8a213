/// \file
/// The field editor: one field edited in place on a working copy, and the two
/// routines that put a field's text on the screen.
#pragma once

#include <cstdint>

#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/forms/fields.h>

namespace tesk {

/// Edits the field whose buffer (not its variable) is given, at a viewport-relative
/// column and row. Enter and Esc copy an accepted text back; every other way out keeps
/// the old text. advance: running off the end finishes (typing, Right) or leaves
/// (skipping fixed positions) the field. Returns the key that ended the edit, as named
/// in keycodes.h: key::enter or key::esc when finished; key::up (Shift-Tab and Ctrl-E
/// too), key::down (Tab and Ctrl-X too), key::pgup, key::pgdn or key::f2 when left;
/// one of the program's editexitkeys; key::end when there was nothing to edit.
///
/// The editor works on a working copy of its own; filter and validate are called as
/// fields.h says (null filter: any printable character; null validate: any text, and
/// F1 answers "Could be anything!"). A buffer that is null or released, no memory, or
/// a buffer whose length is not its width when finished: damagecontrol.
///
/// While the program has the mouse on (keyboard.h), a press inside the field moves the
/// cursor there, and one outside it leaves the field with key::mouse, the text kept
/// as for the keys that leave; the next edit puts its cursor where that press was if
/// it fell inside its field. A field with a completion hook (fieldextra.h) offers its
/// completion as the user types.
KeyCode editfield(char* buffer, int16_t column, int16_t row, int16_t width, int16_t advance, CharFilter filter,
                  FieldHook validate);

/// Edits a notes field (fieldextra.h): its buffer of noteslength(columns, lines)
/// characters shown wrapped in lines rows of columns columns from column, row. What is
/// typed is inserted; Enter breaks the line; Backspace and Del take a character out;
/// Up and Down move by row, and leave the field from its first and last row; Home and
/// End go to the row's ends; F3 brings the stored text back, F9 erases from the cursor
/// on. A character that would not fit sounds the error tune. Returns the key that ended
/// the edit as editfield does (Enter stays inside). Every way out hands a changed text
/// to validate (null: any text), which may refuse it: the edit then goes on with the
/// text as it is.
KeyCode editnotes(char* buffer, int16_t column, int16_t row, int16_t columns, int16_t lines, FieldHook validate);
/// A notes buffer's text wrapped into its rows in the current attribute.
void shownotes(const char* text, int16_t column, int16_t row, int16_t columns, int16_t lines);
/// The same in the highlight colour (palette entry 1).
void hilitenotes(const char* text, int16_t column, int16_t row, int16_t columns, int16_t lines);

/// \name Editor settings
/// For programs that want them; all off, as the forms library has always behaved, until
/// a program turns them on. formsrestart turns them off again.
///@{

/// Leaving a changed field with Tab, Shift-Tab, the arrows, PgUp/PgDn or one of the
/// editexitkeys hands the text to the validator and keeps it, as Enter does, instead
/// of dropping it.
void editkeepsonleave(bool on);
/// Whether editkeepsonleave is on.
bool editkeepsonleave();
/// Characters 128-255 typed (code page 437's accented letters, ...) go to the filter
/// like the printable ASCII ones instead of being refused.
void editaccepthigh(bool on);
/// Typing the last place of a field (or Right there) keeps the cursor in it, as if
/// editfield were given no advance, so a full field never moves on by itself; the
/// user's Enter or Tab does. editform and editpage follow it too.
void editstayatend(bool on);
/// The first printable key typed into a field, before any other key, replaces its
/// text: every place a blank may go is blanked and the key typed at the first one. A
/// key that moves the cursor first keeps the text for editing.
void editreplaceontype(bool on);
/// Whether editreplaceontype is on.
bool editreplaceontype();
/// A text the field's validator refuses stays in the field as typed, for the user to
/// mend, instead of going back to the field's stored text; a refused help request (F1)
/// gives the text back as it was before F1. The edit starts again at its first place.
void editkeepsrefused(bool on);
/// Keys the editor has no use for that end the edit like PgDn, for a program's own
/// commands; at most 8 (the rest are ignored), none after a count of 0. The keys are
/// copied.
void editexitkeys(const KeyCode* keys, int count);
///@}

/// The character of the text that a help request's mark (helprequest, at its start)
/// took the place of, for a validator that wants the whole of what was typed.
char helpmarked();

/// count cells of blanks in the current attribute, then count characters of text over
/// them; a count below 1 writes nothing.
void showfield(const char* text, int16_t column, int16_t row, int16_t count);
/// The same in the highlight colour (palette entry 1); the current attribute stays.
void hilitefield(const char* text, int16_t column, int16_t row, int16_t count);

}  // namespace tesk
