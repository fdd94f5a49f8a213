/// \file
/// A form's field descriptors and the hook types they carry.
///
/// A form page is an array of FieldDef and its count. The table and the variables its
/// bufvar members point at belong to the application; the buffers are allocated by
/// allocfields and released by freefields (fieldtable.h). A field's buffer holds
/// exactly its buffer length L in characters (its width, or 80 for a wide field),
/// none of them zero, then a zero: hooks that write into it keep that length and pad
/// with blanks. A field may also have a completion hook and several rows of text, set
/// apart from its descriptor (fieldextra.h).
#pragma once

#include <cstdint>

namespace tesk {

/// A field's hook: given the field's text, its column and row (as in the FieldDef) and
/// a width, all 16-bit.
///
/// - As `display`: called with the field's own buffer and L before the field is
///   shown, each time its page is drawn or the cursor comes to it. It may rewrite the
///   text (today's date, an amount laid out); the result is not used.
/// - As `validate`: called by the field editor when the user finishes the field with
///   Enter or Esc, with the editor's working copy and the number of characters edited.
///   A non-zero result accepts the text, which is then copied into the buffer as the
///   hook left it; 0 refuses it (show your own message), and the field goes back to
///   its stored text (editkeepsrefused keeps it as typed). A text starting with code
///   12 (helprequest) is the user asking for help with F1: answer it (a message, a
///   menu that writes the chosen value in) and accept or refuse as for any text.
/// - As a compute hook (`validate` on a field without a filter): called by navigation
///   with the field's own buffer and L each time the cursor passes; it fills in the
///   value, and its result is not used.
///
/// A hook may write into the text but must leave exactly width characters and the zero
/// after them; it must not keep the pointer.
using FieldHook = int16_t (*)(char* text, int16_t col, int16_t row, int16_t width);
/// A field's character filter: given a typed character (0x20-0x7E) and its position
/// (from 0 at the field's first character), returns the character to store, possibly
/// converted (to upper case, say), or 0 to refuse it (the editor sounds the error
/// tune). The editor also asks it about the characters already in the field: 0 for a
/// character there marks a fixed template position that the cursor steps over, and a
/// filter that lets a blank through at every position makes a text field (Ins, Del
/// and F9 work in it).
using CharFilter = int16_t (*)(int16_t ch, int16_t pos);
/// Called first when the forms library ends the program (damagecontrol), while the
/// program's screen is still shown; it cannot stop the end.
using DamageHook = void (*)();

/// One field of a form.
struct FieldDef {
    char** bufvar;        ///< the application's variable holding the buffer's address
    const char* initial;  ///< null: a blank field
    int16_t col;          ///< viewport-relative
    /// Viewport-relative.
    int16_t row;
    int16_t width;      ///< negative: a wide field of 80 characters shown in -width columns
    FieldHook display;  ///< may rewrite the text before it is shown
    /// Null: navigation never stops on the field (the editor called directly takes any
    /// printable character).
    CharFilter filter;
    FieldHook validate;  ///< without a filter: a compute hook over the buffer itself
};

}  // namespace tesk
