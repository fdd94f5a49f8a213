/// \file
/// Field buffers allocated from a form's descriptors, the damage guard that catches
/// writes into released fields, and the forms library's fatal end.
#pragma once

#include <cstdint>

#include <tesk/forms/fields.h>

namespace tesk {

/// Allocates a buffer for each of the count fields (L + 5 bytes from the heap), fills
/// it with the initial text cut or padded with blanks to L, stores its address in the
/// field's variable, and sets the fields-allocated flag. Call it once per table before
/// the form is shown. No memory: damagecontrol ("alloc field: out of memory").
void allocfields(const FieldDef* table, int count);
/// Refills the buffers of the count fields with their initial texts; for an allocated
/// table only.
void resetfields(const FieldDef* table, int count);
/// Releases the buffers and points the fields' variables at the damage guard, if the
/// fields-allocated flag is set (one flag for the whole program: after two tables were
/// allocated, the second freefields does nothing); clears the flag.
void freefields(const FieldDef* table, int count);
/// Returns 0 while nobody has written through a released field; otherwise ends the
/// program through damagecontrol.
int16_t checkguard();
/// Installs the hook damagecontrol calls first; null removes it.
void setdamagehook(DamageHook hook);
/// The forms library's fatal end: the damage hook, the console shut down (the user's
/// screen back), "*** error: " and the formatted message on standard output, a note if
/// a released field was written, the typed-ahead keys dropped, a key prompt and one
/// key read, then the end with status 255. Never returns. The editor, the screen-image
/// reader and the field table end the program through it.
[[noreturn]] void damagecontrol(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The first slot of the damage guard, where released fields point.
char* damageguard();
/// Whether the two guard slots still agree.
bool guardintact();
/// The characters a wide field's buffer holds.
constexpr int16_t widelength = 80;
/// Buffer length of a field of this width: the width, or widelength for a wide field.
inline int16_t fieldlength(int16_t width) { return width < 0 ? widelength : width; }
/// The buffer length of the field f.
inline int16_t fieldlength(const FieldDef& f) { return fieldlength(f.width); }
/// Columns a field of this width takes on the screen: the width, or for a wide field
/// the absolute width, never more than the widelength characters there are to show.
inline int16_t fieldcolumns(int16_t width) {
    if (width >= 0) return width;
    return width < -widelength ? widelength : int16_t(-width);
}
/// The columns the field f takes.
inline int16_t fieldcolumns(const FieldDef& f) { return fieldcolumns(f.width); }

/// Every program-wide state of the toolkit as a program finds it at its start: the
/// guard, the hook, the flag, the editor settings, and all that conrestart restarts
/// below them. For hosts and tests that run several programs in one process.
void formsrestart();

}  // namespace tesk
