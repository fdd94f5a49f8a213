// Field buffers allocated from a form's descriptors, the damage guard that catches
// writes into released fields, and the forms library's fatal end.
#pragma once

#include <cstdint>

#include <tesk/forms/fields.h>

namespace tesk {

void allocfields(const FieldDef* table, int count);
void resetfields(const FieldDef* table, int count);
void freefields(const FieldDef* table, int count);
int16_t checkguard();
void setdamagehook(DamageHook hook);
[[noreturn]] void damagecontrol(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first slot of the damage guard, where released fields point.
char* damageguard();
// Whether the two guard slots still agree.
bool guardintact();
// The characters a wide field's buffer holds.
constexpr int16_t widelength = 80;
// Buffer length of a field: its width, or 80 for a wide field.
inline int16_t fieldlength(int16_t width) { return width < 0 ? widelength : width; }
inline int16_t fieldlength(const FieldDef& f) { return fieldlength(f.width); }
// Columns a field takes on the screen: its width, or for a wide field the absolute
// width, never more than the 80 characters there are to show.
inline int16_t fieldcolumns(int16_t width) {
    if (width >= 0) return width;
    return width < -widelength ? widelength : int16_t(-width);
}
inline int16_t fieldcolumns(const FieldDef& f) { return fieldcolumns(f.width); }

// Every program-wide state of the toolkit as a program finds it at its start: the
// guard, the hook, the flag, the editor settings, and all that conrestart restarts below
// them. For hosts and tests that run several programs in one process.
void formsrestart();

}  // namespace tesk
