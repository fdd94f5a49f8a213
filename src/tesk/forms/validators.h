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
/// amount does not fit in width.
int16_t moneyright(char* text, int16_t col, int16_t row, int16_t width);
/// validate for a yes/no field: F1 offers a Yes/No menu and writes the first letter of
/// the choice; always accepts.
int16_t yesnomenu(char* text, int16_t col, int16_t row, int16_t width);
/// validate for a state code: accepts a code of the state table (either case);
/// otherwise, or after F1, the user chooses from the state menu at the field and the
/// entry is written into the text (cut or blank-padded to width). Always accepts.
int16_t validstate(char* text, int16_t col, int16_t row, int16_t width);

/// \name Rules for a program's own validators
/// Nothing applies them by itself: a validator calls the ones its field needs. Each
/// returns 1 when the text keeps the rule; otherwise it pops up a message that says the
/// rule and returns 0. A blank text keeps every rule but checkrequired's.
///@{

/// Refuses a text of blanks (and of a template's fixed characters, fixed, at the
/// places where they stand; null: none): "A value is required here."
int16_t checkrequired(const char* text, int16_t width, const char* fixed);
/// An amount (as parsecents reads it) from least to most cents:
/// "The amount must be from 1.00 to 500.00." ("at least", "at most" for one bound;
/// INT32_MIN and INT32_MAX are none).
int16_t checkamount(const char* text, int16_t width, int32_t least, int32_t most);
/// A whole number (as parselong reads it) from least to most: "The number must be
/// from 1 to 99." (one bound as for checkamount).
int16_t checknumber(const char* text, int16_t width, int32_t least, int32_t most);
/// A date MM/DD/YY (years 50-99 are 19xx, 00-49 20xx) from least to most, each
/// MM/DD/YY or null for no bound: "The date must be from 01/01/90 to 12/31/99." ("on
/// or after", "on or before" for one bound).
int16_t checkdaterange(const char* text, int16_t width, const char* least, const char* most);
///@}

}  // namespace tesk
