// A form's field descriptors and the hook types they carry.
#pragma once

#include <cstdint>

namespace tesk {

// Called with the field's text, its column and row, and its width; as a validator
// a non-zero result accepts the text.
using FieldHook = int16_t (*)(char* text, int16_t col, int16_t row, int16_t width);
// Given a typed character and its position in the field, returns the character to
// store or 0 to refuse it.
using CharFilter = int16_t (*)(int16_t ch, int16_t pos);
// Called first when the forms library ends the program.
using DamageHook = void (*)();

struct FieldDef {
    char** bufvar;        // the application's variable holding the buffer's address
    const char* initial;  // null: a blank field
    int16_t col;          // viewport-relative
    int16_t row;
    int16_t width;      // negative: a wide field of 80 characters shown in -width columns
    FieldHook display;  // may rewrite the text before it is shown
    CharFilter filter;
    FieldHook validate;  // without a filter: a compute hook over the buffer itself
};

}  // namespace tesk
