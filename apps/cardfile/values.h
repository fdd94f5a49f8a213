// A field's value three ways: as stored, as the field's text on the PC's screen (code
// page 437, blank-padded), and as written in a CSV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formfile.h"
#include "store.h"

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

// UTF-8 made code page 437 for the screen, and back.
std::string topc(const std::string& utf8);
std::string fromcp437(const std::string& pc);

constexpr char standin = char(0xA8);  // the inverted question mark

// The filters the kinds of text field type through: the printable ASCII ones
// extended by code page 437's letters.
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
