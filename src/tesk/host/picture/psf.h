/// \file
/// The console fonts of the system (PSF, version 1 or 2, gzipped or not) as the
/// 256 glyphs of a code page, the character set of the PC's display.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesk {

/// A font that cannot be had; the message says why, and where to get one when the
/// file is missing.
struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A font of 256 glyphs in the order of a code page's codes.
struct Font {
    int height = 0;             ///< scan lines per glyph; every glyph is 8 dots wide
    std::vector<uint8_t> bits;  ///< 256 glyphs in code order, one byte per scan line, bit 7 leftmost

    /// The height scan lines of the glyph of code.
    const uint8_t* glyph(uint8_t code) const { return bits.data() + size_t(code) * size_t(height); }
};

/// Reads a PSF font from data for code page `codepage` (one of tesk::codepagenumbers).
/// A font with a Unicode table is mapped through it onto the page's characters (and
/// refused, naming the character and its code, if it lacks one); a font without one
/// must hold at least 256 glyphs, taken in the page's order. name is used in messages.
/// Throws FontError.
Font parsepsf(const std::vector<uint8_t>& data, const std::string& name, int codepage = 437);
/// The same from the file at path, gzipped or not.
Font readpsf(const std::string& path, int codepage = 437);
/// The same from several fonts of one height: each code is drawn in the first that
/// has its character.
Font readfonts(const std::vector<std::string>& paths, int codepage);

/// The fonts pictures of code page `codepage` are drawn in: those $TESK_FONT names
/// (separated by colons), or Debian's console-data VGA font, with, for a page other
/// than 437, console-data's font for the page's script for the characters it lacks.
std::vector<std::string> fontpaths(int codepage);
/// The font of code page `codepage`, read on first use (a FontError then, and on
/// every later call).
const Font& consolefont(int codepage);

}  // namespace tesk
