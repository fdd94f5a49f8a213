/// \file
/// Pictures of the screen as the PC's display showed it: the VGA's 9-dot cells in its
/// 16 text colours, or the monochrome display's phosphor, drawn in the system's
/// console font. A picture reads video memory as a host does and knows no terminal.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <tesk/host/picture/psf.h>

namespace tesk {

/// A picture that cannot be made or written; the message says why.
struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The cells of a text screen and its cursor.
struct Screen {
    int rows = 25;                ///< rows of text
    int columns = 80;             ///< columns of text (40 or 80)
    std::vector<uint16_t> cells;  ///< row by row; the character in the low byte, the attribute in the high
    bool mono = false;            ///< the monochrome display (mode 7)
    bool cursorshown = false;     ///< false when hidden or off the screen
    int cursorrow = 0;            ///< the cursor's row
    int cursorcol = 0;            ///< the cursor's column
    int cursorstart = 0;          ///< first scan line of the cursor as the BIOS keeps it: 0-7 in colour, 0-13 on mono
    int cursorend = 0;            ///< last scan line, the same way
    int codepage = 437;           ///< the code page the characters are in

    /// The cell at row, col.
    uint16_t cell(int row, int col) const { return cells[size_t(row * columns + col)]; }
};

/// The active page of the modelled PC, as its BIOS data area describes it.
Screen screennow();
/// A screen dump (tesk/host/base/dump.h) read back; false when text is not one.
bool parsedump(const std::string& text, Screen& out);

/// One dump of a headless transcript.
struct TranscriptScreen {
    std::string label;  ///< what its "dump" line says of it ("at 5.000000", "end 7.055125")
    Screen screen;      ///< the screen it shows
};
/// The dumps of a headless transcript, in order. A dump that cannot be read ends the list.
std::vector<TranscriptScreen> transcriptscreens(const std::string& text);

/// A colour.
struct Rgb {
    ///@{
    /// Red, green and blue, 0-255.
    uint8_t r, g, b;
    ///@}
    /// The same colour.
    bool operator==(const Rgb&) const = default;
};

/// The monochrome display's phosphor.
enum class Phosphor : uint8_t { green, amber, white };

/// How pictures are drawn.
struct Look {
    Phosphor phosphor = Phosphor::green;  ///< for the monochrome display
    bool cursor = false;                  ///< draw the cursor in its shape
};

/// An indexed-colour picture.
struct Picture {
    int width = 0;                ///< in dots
    int height = 0;               ///< in dots
    std::vector<uint8_t> pixels;  ///< row by row, indices into palette
    std::vector<Rgb> palette;     ///< the colours the pixels index

    /// The palette index of the dot at x, y.
    uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    /// The same, to read.
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    /// The colour of the dot at x, y.
    Rgb rgb(int x, int y) const { return palette[at(x, y)]; }
};

/// The VGA's text colours.
extern const Rgb vgapalette[16];
/// The monochrome display's black, normal and bright in the phosphor p.
std::vector<Rgb> monopalette(Phosphor p);

constexpr int celldots = 9;  ///< the VGA's and the monochrome display's character cell width

/// Every cell 9 dots wide and as tall as the font (a 40-column screen at double width);
/// the line-drawing characters 0xC0-0xDF repeat their eighth dot in the ninth, others
/// leave it blank. Blinking cells are drawn in their visible phase.
Picture render(const Screen& s, const Font& f, const Look& look = {});

/// Two screens side by side, captioned; each cell that differs is marked beside its row
/// and above its column in both (nothing drawn over a glyph), and shown alone, as the
/// actual screen has it, in a third panel under the actual one. cells is set to how
/// many differ.
Picture comparison(const Screen& expected, const Screen& actual, const Font& f, const Look& look, int& cells);

/// Writes the picture as a PNG (indexed colour); throws PictureError.
void writepng(const Picture& p, const std::string& path);

}  // namespace tesk
