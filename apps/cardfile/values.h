// A field's value three ways: as stored, as the field's text on the PC's screen (code
// page 437, blank-padded), and as written in a CSV file.
#pragma once

#include <string>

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

// A CSV cell made a stored value, or why the field refuses it.
bool fromcsv(const Field& f, const std::string& cell, Value& v, std::string& why);
std::string tocsv(const Field& f, const Value& v);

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
// Digits and blanks in MM/DD/YY, the strokes fixed.
int16_t datefilter(int16_t ch, int16_t pos);

}  // namespace cardfile
