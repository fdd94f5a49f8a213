/// \file
/// The PC's national code pages: each code's character as Unicode, for the pages a
/// program or the user may choose. Code page 437 is the default and the one in cp437.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesk {

/// A code page's 256 characters, code by code.
using CodePage = std::array<char32_t, 256>;

/// The code pages a PC may be switched to, the default first.
inline constexpr std::array<int, 9> codepagenumbers = {437, 850, 852, 857, 860, 863, 865, 866, 737};

/// What a code that its page leaves unassigned stands for (three codes of 857); no
/// character is found at it.
constexpr char32_t unassigned = 0xFFFD;

/// The characters of code page `number`, or nullptr when it is not one of
/// codepagenumbers. Codes below 0x20 and 0x7F show the same glyphs in every page.
const CodePage* codepagechars(int number);

/// The code of page `number` whose glyph is c, or -1 (also for a page we do not know).
int fromunicode(int number, char32_t c);

/// UTF-8 text as the codes of page `number`; a character the page lacks, a control
/// character, the null's symbol (code 0 shows as a blank) and a malformed byte each
/// become `standin`.
std::string encodepage(int number, std::string_view utf8, char standin);
/// Codes of page `number` as UTF-8 (page 437 for a page we do not know).
std::string decodepage(int number, std::string_view codes);

///@{
/// The character in upper or lower case, by Unicode's simple case mapping (the same
/// character when it has none).
char32_t uppercase(char32_t c);
char32_t lowercase(char32_t c);
///@}
/// Whether c is a letter as a text field takes one: a character with a case, or one of
/// the few letters without (ß, ª, º).
bool isletter(char32_t c);

}  // namespace tesk
