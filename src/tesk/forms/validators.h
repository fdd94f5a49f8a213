// Ready-made field hooks: dates, amounts, yes/no answers and state codes. Each
// answers the help request (a text starting with code 12, after F1) first.
#pragma once

#include <cstdint>

namespace tesk {

constexpr char helprequest = 12;

// Day counts by month; entry 2 follows the year of the last checkdate.
extern int16_t monthlengths[13];
// The 56 state entries ("IA Iowa", ...) and the null after them.
extern const char* const statetable[57];

int16_t checkdate(int16_t mm, int16_t dd, int16_t yy);
int16_t validdate(char* text, int16_t col, int16_t row, int16_t width);
int16_t filltoday(char* text, int16_t col, int16_t row, int16_t width);
int16_t moneyleft(char* text, int16_t col, int16_t row, int16_t width);
int16_t moneyright(char* text, int16_t col, int16_t row, int16_t width);
int16_t yesnomenu(char* text, int16_t col, int16_t row, int16_t width);
int16_t validstate(char* text, int16_t col, int16_t row, int16_t width);

}  // namespace tesk
