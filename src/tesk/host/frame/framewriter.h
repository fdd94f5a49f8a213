/// \file
/// The frame writer: given video memory, the cheapest bytes that make the terminal show
/// it. It owns what the terminal is believed to show (the shadow screen, the rendition
/// and the cursor) and what the terminal can do, and needs nothing else of the terminal:
/// a host gives it the capabilities and writes the bytes it makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tesk/host/frame/look.h>
#include <tesk/pc/host.h>

namespace tesk {

/// What a terminal can do, by its terminfo capability names.
struct TermCaps {
    Depth depth = Depth::mono;  ///< the colours it shows
    ///@{
    /// Cursor addressing and forward motion, with their parameters as terminfo has them.
    std::string cup, cuf;
    ///@}
    ///@{
    /// Erase to the end of the line, clear, the cursor hidden, normal and very visible,
    /// the plain rendition; padding taken out.
    std::string el, clear, civis, cnorm, cvvis, sgr0;
    ///@}
    bool bce = false;              ///< an erase takes the background colour
    bool wraps = false;            ///< a glyph in the last column leaves a pending wrap (am and xenl)
    bool lastcellscrolls = false;  ///< a glyph in the last cell scrolls the screen (am without xenl)
    ///@{
    /// The renditions it shows.
    bool bold = true, underline = true, blink = true, reverse = true;
    ///@}
    /// The character set: UTF-8, or else the locale's own single bytes, the terminal's
    /// line-drawing set (acsc: VT100 names to its bytes, and the switches) and ASCII
    /// stand-ins.
    bool utf8 = true;
    ///@{
    /// \copydoc utf8
    std::string acsc, smacs, rmacs, enacs;
    ///@}
};

/// How a PC code is written: its bytes, and whether in the line-drawing set (1), the
/// normal one (0) or either (-1).
struct Glyph {
    char bytes[4] = {};  ///< the bytes sent
    uint8_t size = 0;    ///< how many of them
    int8_t set = -1;     ///< the character set they are sent in
};
/// Every code's glyph in code page `page` for these capabilities and the current locale.
std::vector<Glyph> glyphtable(const TermCaps& caps, int page = 437);

/// The screen in video memory to the fewest bytes, from a shadow of what the terminal shows.
class FrameWriter {
public:
    /// What the terminal can do; nothing it shows is known after.
    void setcaps(const TermCaps& caps);
    /// \copydoc setcaps
    const TermCaps& caps() const { return caps_; }
    /// The code page the codes are drawn in (437 until set); another page than the one
    /// before leaves nothing the terminal shows known, so the next frame draws it all.
    void setpage(int number);
    /// \copydoc setpage
    int page() const { return page_; }
    /// The terminal's size, after which nothing it shows is known.
    void setsize(int rows, int cols);
    /// Nothing the terminal shows is known: the next frame clears and draws everything.
    void invalidate();
    /// The shadow matches the terminal.
    bool valid() const { return valid_; }
    /// Adds to output() what makes the terminal show the screen: mem is the first MiB of
    /// the PC's memory, g where its screen is in it.
    void frame(const uint8_t* mem, const ScreenGeometry& g);
    /// Where the cursor is left while the PC hides it (a menu's choice, a message), so
    /// that a screen reader following the cursor finds it; -1: where drawing ended.
    void park(int row, int col) {
        parkrow_ = row;
        parkcol_ = col;
    }
    /// Adds the plain rendition and the normal cursor, as the terminal is left.
    void leave();
    /// The bytes made so far, for the host to write and clear.
    std::string& output() { return out_; }

private:
    struct View;
    void follow(uint8_t mode, int rows, int cols);
    void clearfor(const View& v);
    void drawrow(const View& v, int r);
    bool erasetoend(const View& v, int r, int c, const CellLook& l);
    void placecursor(const View& v, const ScreenGeometry& g);
    CellLook look(uint8_t attr, Depth depth) const;
    void addglyph(std::string& out, uint16_t cell, const CellLook& l);
    void setset(int set);
    void moveto(int r, int c, bool forglyph, const uint16_t* row, int cols, Depth depth);
    void setpen(const CellLook& want, bool blank, const CellLook* next = nullptr);
    void fullclear(const CellLook& look);
    void putcap(const std::string& cap) { out_ += cap; }
    void notice(int rows, int cols);

    TermCaps caps_;
    int page_ = 437;
    std::vector<Glyph> glyphs_ = glyphtable(caps_, page_);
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
    int parkrow_ = -1, parkcol_ = -1;
};

}  // namespace tesk
