// A field's value three ways: as stored, as the field's text on the PC's screen (in
// the code page the PC is on, blank-padded), and as written in a CSV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formfile.h"
#include "kinds.h"
#include "value.h"

namespace cardfile {

// Characters kept in a field's buffer: 80 for a wide field.
int fieldchars(const Field& f);

// The field's text for a stored value; a character the PC cannot show becomes the
// stand-in, and so does a value the field cannot hold.
std::string totext(const Field& f, const Value& v);
// The stored value for a field's text; a blank field is nothing.
Value fromtext(const Field& f, const std::string& text);
// The field's text when nothing is in it (the telephone's and the date's templates).
std::string blanktext(const Field& f);
bool isblanktext(const Field& f, const std::string& text);

// A stored value held to its field's rule (checkvalue): why the field cannot keep it,
// or empty.
std::string checkstored(const Field& f, const Value& v);

// A CSV cell made a stored value, or why the field refuses it.
bool fromcsv(const Field& f, const std::string& cell, Value& v, std::string& why);
std::string tocsv(const Field& f, const Value& v);

// A computed field's amount: the sum of its terms' values, a blank one counting as
// nothing. Terms never wrap: the sum is checked, not cut to 32 bits.
int64_t termsum(const Form& form, const Field& f, const std::vector<Value>& values);

// UTF-8 made the codes of the PC's code page for the screen, and back.
std::string topc(const std::string& utf8);
std::string frompc(const std::string& pc);

// What the screen shows for a character its page lacks: the inverted question mark,
// or the small square in a page without it.
char standin();

// The first character of the UTF-8 text that code page `page` cannot show (a line
// break aside, where notes allows them), or 0 when it shows all.
char32_t unshown(int page, const std::string& utf8, bool notes);

// The filters the kinds of text field type through: the printable ASCII ones
// extended by the letters of the PC's code page.
int16_t lettersfilter(int16_t ch, int16_t pos);
int16_t capitalsfilter(int16_t ch, int16_t pos);
// Y or N as the ready-made filter takes them, and a blank, so that a field not yet
// answered is not a fixed place the editor steps over.
int16_t answerfilter(int16_t ch, int16_t pos);
// Digits and blanks in MM/DD/YY or MM/DD/YYYY, the strokes fixed.
int16_t datefilter(int16_t ch, int16_t pos);
// validate for an MM/DD/YYYY field: the date must exist; F1 tells the format.
int16_t validlongdate(char* text, int16_t col, int16_t row, int16_t width);

// The amounts a money field holds: 32-bit cents.
constexpr int64_t mostcents = INT32_MAX, leastcents = INT32_MIN;

}  // namespace cardfile
