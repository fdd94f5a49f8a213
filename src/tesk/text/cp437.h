/// \file
/// Code page 437 glyphs as Unicode, and UTF-8 in and out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tesk {

/// The Unicode character each code page 437 code shows as (0 and 0xFF show as blanks
/// on a screen, but are NUL and NBSP here).
extern const std::array<char32_t, 256> cp437;
/// The code whose glyph is c, or -1.
int fromunicode(char32_t c);
/// Appends c to out in UTF-8.
void pututf8(std::string& out, char32_t c);
/// What getutf8 gives for a malformed character.
constexpr char32_t badutf8 = 0xFFFFFFFF;
/// Decodes the character at s[at] and moves at past it; badutf8 for a malformed one, an
/// overlong form, a surrogate or a code past U+10FFFF.
char32_t getutf8(const std::string& s, size_t& at);
/// Text from outside (a file name, a line of a file) made safe to print in a message:
/// control characters (C0, DEL, C1) and bytes that are not UTF-8 become \\xNN or
/// \\u{NN}, so that nothing in it can drive the terminal the message lands on.
std::string showable(const std::string& s);

}  // namespace tesk
