/// \file
/// Ready-made character filters for the kinds of field, and the parsers that turn
/// field text back into numbers.
#pragma once

#include <cstdint>

#include <tesk/forms/fields.h>

namespace tesk {

/// Any printable character: a text field.
int16_t printfilter(int16_t ch, int16_t pos);
/// Any printable character, letters turned to upper case: a text field.
int16_t upperfilter(int16_t ch, int16_t pos);
/// Digits only (so a blank already in the field is a fixed position).
int16_t digitfilter(int16_t ch, int16_t pos);
/// Digits, blanks and the minus sign.
int16_t numberfilter(int16_t ch, int16_t pos);
/// What an amount is typed with: digits, blanks, "$", ",", "-" and ".".
int16_t moneyfilter(int16_t ch, int16_t pos);
/// Y, T or 1 stored as "Y"; N, F or 0 as "N"; either case.
int16_t yesnofilter(int16_t ch, int16_t pos);
/// For the template "(   )    -    ": the punctuation can never be typed over, and
/// the last four places take letters as well as digits.
int16_t phonefilter(int16_t ch, int16_t pos);

/// Digits from at most n characters, every other character skipped; a minus
/// anywhere makes the result negative. Overflow wraps in the result's width.
int16_t parseint(const char* s, int16_t n);
/// The same in 32 bits.
int32_t parselong(const char* s, int16_t n);
/// An amount in cents; digits past the second decimal are dropped, and so is
/// anything after them.
int32_t parsecents(const char* s, int16_t n);

}  // namespace tesk
