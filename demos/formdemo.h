#pragma once

#include <cstdint>

namespace tesk {

// The forms demonstration: a two-page sample record in browse mode, the reactions to
// each form result, and the balance printed at the end.
int formdemo();
int16_t fullnamehook(char* text, int16_t col, int16_t row, int16_t width);
int16_t balancehook(char* text, int16_t col, int16_t row, int16_t width);

}  // namespace tesk
