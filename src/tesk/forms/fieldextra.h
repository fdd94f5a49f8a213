/// \file
/// What a program may ask of some of its fields beyond their FieldDef: a completion
/// hook, several rows of text (a notes field), the words a screen reader hears it by, and a
/// context for its hooks. Nothing is set until a program sets it, so forms without these
/// behave exactly as before.
///
/// A field is known by its variable (the FieldDef's bufvar), which stays the same
/// while its buffer comes and goes; formsrestart forgets every setting.
#pragma once

#include <cstdint>
#include <string>

#include <tesk/forms/fields.h>

namespace tesk {

/// A field's completion hook: given the editor's working copy (width characters) and
/// typed, the number of characters before the cursor, writes into into the value the
/// field would complete to (width characters, padded with blanks) and returns non-zero;
/// 0 when nothing completes it. Called after each character typed. The editor shows the
/// completion's characters after the cursor in the highlight colour; Right takes it
/// (the cursor goes after it); any other key goes on as if it had not been shown.
/// The hook must not keep the pointers.
using CompleteHook = int16_t (*)(const char* text, int16_t typed, char* into, int16_t width);
/// The buffer editfield or editnotes was given for the edit in progress, so that a hook
/// serving many fields knows whose working copy it is handed; null outside an edit. An
/// edit run from within a hook has its own until it ends. A hook that wants its
/// program's data rather than the buffer finds it with editingcontext().
const char* editingbuffer();

/// A field's extra settings.
struct FieldExtra {
    CompleteHook complete = nullptr;  ///< null: no completion
    /// More than 1: a notes field of this many rows of the field's width. Its buffer
    /// holds its text with line breaks (code 10), padded with blanks to
    /// noteslength(width, lines) characters; the editor wraps it at blanks, inserts what
    /// is typed, breaks a line at Enter and moves by row with Up and Down. A wide
    /// width counts its columns. Set it before allocfields, which sizes the buffer.
    int16_t lines = 0;
    /// What a screen reader hears the field called (speech.h); empty: the screen's
    /// text to its left on its row.
    std::string label = {};
    /// Its kind and rule in a few words ("choice, one of Red, Green, Blue"); empty:
    /// what its filter and validator say.
    std::string rule = {};
    /// The program's own data for this field's hooks, which carry none of their own; the
    /// toolkit never reads it, and the program keeps it alive while the field has it. A
    /// hook finds it with editingcontext() or buffercontext().
    void* context = nullptr;
};

/// The context of the field whose edit is in progress (the innermost, when a hook runs an
/// edit of its own), so that a hook the edit calls (its validator, its completion) finds
/// its program's data without a global; null outside an edit or for a field without one.
void* editingcontext();
/// The context of the field whose buffer this is now, or null (a display hook, given the
/// field's buffer, finds its data so).
void* buffercontext(const char* buffer);

/// Sets the extras of the field whose variable is bufvar; the defaults forget them.
/// At most 128 fields have extras; returns false for one more.
bool setfieldextra(char** bufvar, const FieldExtra& extra);
/// The extras of the field whose variable is bufvar, or null.
const FieldExtra* fieldextra(char* const* bufvar);
/// The extras of the field whose buffer this is now, or null.
const FieldExtra* bufferextra(const char* buffer);
/// Forgets every field's extras (formsrestart does it).
void clearfieldextras();

/// The characters a notes field's buffer holds: room for every row and its line break.
constexpr int16_t noteslength(int16_t columns, int16_t lines) { return int16_t(lines * (columns + 1)); }
/// The buffer length of the field f: fieldlength, or for a notes field noteslength.
int16_t fieldsize(const FieldDef& f);

/// A notes buffer's text: the padding after it removed, the line breaks kept.
std::string notestext(const char* buffer, int16_t length);

}  // namespace tesk
