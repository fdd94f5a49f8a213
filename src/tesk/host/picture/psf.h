/// \file
/// The console fonts of the system (PSF, version 1 or 2, gzipped or not) as the
/// 256 glyphs of code page 437, the character set of the PC's display.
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

/// A font of 256 glyphs in code page 437's order.
struct Font {
    int height = 0;             ///< scan lines per glyph; every glyph is 8 dots wide
    std::vector<uint8_t> bits;  ///< 256 glyphs in code order, one byte per scan line, bit 7 leftmost

    /// The height scan lines of the glyph of code.
    const uint8_t* glyph(uint8_t code) const { return bits.data() + size_t(code) * size_t(height); }
};

/// Reads a PSF font from data. A font with a Unicode table is mapped through it onto
/// code page 437 (and refused if it lacks one of the code page's glyphs); a font
/// without one must hold at least 256 glyphs, taken in order. name is used in
/// messages. Throws FontError.
Font parsepsf(const std::vector<uint8_t>& data, const std::string& name);
/// The same from the file at path, gzipped or not.
Font readpsf(const std::string& path);

/// The font pictures are drawn in: $TESK_FONT, or the VGA font of Debian's console-data.
std::string fontpath();
/// That font, read on first use (a FontError then, and on every later call).
const Font& consolefont();

}  // namespace tesk
