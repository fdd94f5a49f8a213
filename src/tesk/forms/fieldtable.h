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
// Buffer length of a field: its width, or 80 for a wide field.
inline int16_t fieldlength(const FieldDef& f) { return f.width < 0 ? int16_t(80) : f.width; }

// The guard, the hook, the flag and the editor settings as a program finds them at its
// start; for hosts that run several programs in one process.
void formsrestart();

}  // namespace tesk
