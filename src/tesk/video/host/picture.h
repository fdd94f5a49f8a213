// Pictures of the screen as the PC's display showed it: the VGA's 9-dot cells in its
// 16 text colours, or the monochrome display's phosphor, drawn in the system's
// console font. A picture reads video memory as a host does and knows no terminal.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <tesk/video/host/psf.h>

namespace tesk {

struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The cells of a text screen and its cursor.
struct Screen {
    int rows = 25, columns = 80;
    std::vector<uint16_t> cells;  // row by row; the character in the low byte, the attribute in the high
    bool mono = false;            // the monochrome display (mode 7)
    bool cursorshown = false;     // false when hidden or off the screen
    int cursorrow = 0, cursorcol = 0;
    int cursorstart = 0, cursorend = 0;  // scan lines as the BIOS keeps them: 0-7 in colour, 0-13 on mono

    uint16_t cell(int row, int col) const { return cells[size_t(row * columns + col)]; }
};

// The active page of the modelled PC, as its BIOS data area describes it.
Screen screennow();
// A screen dump (tesk/video/host/dump.h) read back; false when text is not one.
bool parsedump(const std::string& text, Screen& out);

// The dumps of a headless transcript, in order, each with what its "dump" line says
// of it ("at 5.000000", "end 7.055125"). A dump that cannot be read ends the list.
struct TranscriptScreen {
    std::string label;
    Screen screen;
};
std::vector<TranscriptScreen> transcriptscreens(const std::string& text);

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

enum class Phosphor : uint8_t { green, amber, white };

struct Look {
    Phosphor phosphor = Phosphor::green;  // for the monochrome display
    bool cursor = false;                  // draw the cursor in its shape
};

// An indexed-colour picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row by row, indices into palette
    std::vector<Rgb> palette;

    uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    Rgb rgb(int x, int y) const { return palette[at(x, y)]; }
};

// The VGA's text colours, and the monochrome display's black, normal and bright.
extern const Rgb vgapalette[16];
std::vector<Rgb> monopalette(Phosphor p);

constexpr int celldots = 9;  // the VGA's and the monochrome display's character cell width

// Every cell 9 dots wide and as tall as the font (a 40-column screen at double width);
// the line-drawing characters 0xC0-0xDF repeat their eighth dot in the ninth, others
// leave it blank. Blinking cells are drawn in their visible phase.
Picture render(const Screen& s, const Font& f, const Look& look = {});

// Two screens side by side, captioned, with the cells that differ outlined in both.
// cells is set to how many differ.
Picture comparison(const Screen& expected, const Screen& actual, const Font& f, const Look& look, int& cells);

// Writes the picture as a PNG (indexed colour); throws PictureError.
void writepng(const Picture& p, const std::string& path);

}  // namespace tesk
