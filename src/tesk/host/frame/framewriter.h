// The frame writer: given video memory, the cheapest bytes that make the terminal show
// it. It owns what the terminal is believed to show (the shadow screen, the rendition
// and the cursor) and what the terminal can do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tesk/host/frame/look.h>
#include <tesk/pc/host.h>

namespace tesk {

struct TermCaps {
    Depth depth = Depth::mono;
    std::string cup, cuf;                              // with their parameters, as terminfo has them
    std::string el, clear, civis, cnorm, cvvis, sgr0;  // padding taken out
    bool bce = false;                                  // an erase takes the background colour
    bool wraps = false;                                // a glyph in the last column leaves a pending wrap (am and xenl)
    bool lastcellscrolls = false;                      // a glyph in the last cell scrolls the screen (am without xenl)
    bool bold = true, underline = true, blink = true, reverse = true;  // renditions it shows
    // The character set: UTF-8, or else the locale's own single bytes, the terminal's
    // line-drawing set (VT100 names to its bytes, and the switches) and ASCII stand-ins.
    bool utf8 = true;
    std::string acsc, smacs, rmacs, enacs;
};

// How a PC code is written: its bytes, and whether in the line-drawing set (1), the
// normal one (0) or either (-1).
struct Glyph {
    char bytes[4] = {};
    uint8_t size = 0;
    int8_t set = -1;
};
// Every code's glyph for these capabilities and the current locale.
std::vector<Glyph> glyphtable(const TermCaps& caps);

class FrameWriter {
public:
    void setcaps(const TermCaps& caps);
    const TermCaps& caps() const { return caps_; }
    // The terminal's size, after which nothing it shows is known.
    void setsize(int rows, int cols);
    // Nothing the terminal shows is known: the next frame clears and draws everything.
    void invalidate();
    bool valid() const { return valid_; }
    // Adds to output() what makes the terminal show the screen: mem is the first MiB of
    // the PC's memory, g where its screen is in it.
    void frame(const uint8_t* mem, const ScreenGeometry& g);
    // Adds the plain rendition and the normal cursor, as the terminal is left.
    void leave();
    // The bytes made so far, for the host to write and clear.
    std::string& output() { return out_; }

private:
    CellLook look(uint8_t attr, Depth depth) const;
    void addglyph(std::string& out, uint16_t cell, const CellLook& l);
    void setset(int set);
    void moveto(int r, int c, bool forglyph, const uint16_t* row, int cols, Depth depth);
    void setpen(const CellLook& want, bool blank, const CellLook* next = nullptr);
    void fullclear(const CellLook& look);
    void putcap(const std::string& cap) { out_ += cap; }
    void notice(int rows, int cols);

    TermCaps caps_;
    std::vector<Glyph> glyphs_ = glyphtable(caps_);
    std::string out_;
    std::vector<uint16_t> shadow_;
    bool valid_ = false;  // shadow_ matches the terminal
    uint8_t lastmode_ = 0xFF, lastrows_ = 0, lastcols_ = 0;
    int cursorvis_ = -1;
    bool noticeshown_ = false;

    // What the terminal shows between frames: the rendition and the cursor (-1: not
    // known; column termcols_ is the pending wrap after the last column).
    CellLook pen_;
    bool penknown_ = false;
    int set_ = -1;  // the character set the terminal is in (-1: not known)
    int termrow_ = -1, termcol_ = -1;
    int termrows_ = 0, termcols_ = 0;
};

}  // namespace tesk
