/// \file
/// Ready-made field hooks: dates, amounts, yes/no answers and state codes. Each
/// answers the help request (a text starting with code 12, after F1) first.
#pragma once

#include <cstdint>

namespace tesk {

/// The first character of a text the editor hands a validator after F1.
constexpr char helprequest = 12;

/// Day counts by month; entry 2 follows the year of the last checkdate.
extern int16_t monthlengths[13];
/// The 56 state entries ("IA Iowa", ...) and the null after them.
extern const char* const statetable[57];

/// 1 when month mm and day dd exist in year yy (two digits, every fourth a leap
/// year); otherwise pops up what is wrong and returns 0.
int16_t checkdate(int16_t mm, int16_t dd, int16_t yy);
/// validate for an MM/DD/YY field: checkdate over the text. F1: a message with the
/// format and today's date, and the text refused.
int16_t validdate(char* text, int16_t col, int16_t row, int16_t width);
/// display that writes today's date (MM/DD/YY) over the first eight characters.
int16_t filltoday(char* text, int16_t col, int16_t row, int16_t width);
/// display for an amount: the cents in the text rewritten as "1,234.56", set left and
/// padded with blanks to width. F1: "Enter $ amount" and 0.
int16_t moneyleft(char* text, int16_t col, int16_t row, int16_t width);
/// validate for an amount: the same set right, so amounts line up; 0 (refused) when the
/// amount does not fit in width. An amount beyond what 32-bit cents hold
/// (-21,474,836.48 to 21,474,836.47) is refused by both, with a message naming the limit.
int16_t moneyright(char* text, int16_t col, int16_t row, int16_t width);
/// validate for a yes/no field: F1 offers a Yes/No menu and writes the first letter of
/// the choice; always accepts.
int16_t yesnomenu(char* text, int16_t col, int16_t row, int16_t width);
/// validate for a state code: accepts a code of the state table (either case);
/// otherwise, or after F1, the user chooses from the state menu at the field and the
/// entry is written into the text (cut or blank-padded to width). Always accepts.
int16_t validstate(char* text, int16_t col, int16_t row, int16_t width);

}  // namespace tesk
