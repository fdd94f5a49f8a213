// The frame writer: the screen in video memory to the fewest bytes, from a shadow of
// what the terminal shows.
#include <tesk/video/host/framewriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <tesk/video/host/cp437.h>
#include <tesk/video/host/terminfo.h>

namespace tesk {

namespace {

// A cell as compared with the shadow: the three blank codes are one.
uint16_t shown(uint8_t ch, uint8_t at) { return uint16_t(at << 8 | (ch == 0 || ch == 0xFF ? 0x20 : ch)); }
constexpr uint16_t unknowncell = 0xFFFF;  // never a shown cell: 0xFF is shown as 0x20

// An invisible cell counts as blank whatever character it holds. One comparison is enough for the
// rest because shown() has already turned codes 0 and 0xFF into 0x20.
bool blankcell(uint16_t cell, const CellLook& l) { return l.invisible || (cell & 0xFF) == 0x20; }

// A blank shows only its background, unless underlined or reversed.
bool sameblank(const CellLook& a, const CellLook& b) {
    if (a.underline != b.underline || a.reverse != b.reverse || a.bg != b.bg) return false;
    // Underline is drawn in the foreground colour and reverse shows it as the background, so only
    // then must the foregrounds match. Bold and blink are not compared.
    return (!a.underline && !a.reverse) || a.fg == b.fg;
}

void addglyph(std::string& out, uint16_t cell, const CellLook& l) {
    const char32_t g = l.invisible ? U' ' : screenglyph(uint8_t(cell));
    if (g < 0x80) out += char(g);
    else pututf8(out, g);
}

}  // namespace

TermCaps terminfocaps(bool nocolour) {
    TermCaps c;
    // cup and cuf keep their parameters, which moveto fills in for each move. A missing capability
    // becomes an empty string.
    const auto raw = [](const char* name) {
        const char* s = terminfo::string(name);
        return std::string(s ? s : "");
    };
    c.cup = raw("cup");
    c.cuf = raw("cuf");
    c.el = terminfo::get("el");
    c.clear = terminfo::get("clear");
    c.civis = terminfo::get("civis");
    c.cnorm = terminfo::get("cnorm");
    c.cvvis = terminfo::get("cvvis");
    c.sgr0 = terminfo::get("sgr0");
    c.bce = terminfo::flag("bce");
    // With am and xenl the cursor waits after the last column until the next glyph, a state moveto
    // can use. With am alone, filling the bottom right cell scrolls the screen.
    const bool am = terminfo::flag("am"), xenl = terminfo::flag("xenl");
    c.wraps = am && xenl;
    c.lastcellscrolls = am && !xenl;
    // Colour as curses would allow it: colours, pairs and a way to set them.
    const int colours = terminfo::number("colors"), pairs = terminfo::number("pairs");
    const bool settable = (terminfo::string("setaf") && terminfo::string("setab")) ||
                          (terminfo::string("setf") && terminfo::string("setb"));
    // Both limits must hold at a level, otherwise the next lower one is tried: 256 colours with
    // only 64 pairs ends as colours8. If none fits, depth keeps its default.
    if (!nocolour && settable) {
        if (colours >= 256 && pairs >= 128) c.depth = Depth::colours256;
        else if (colours >= 16 && pairs >= 128) c.depth = Depth::colours16;
        else if (colours >= 8 && pairs >= 64) c.depth = Depth::colours8;
    }
    return c;
}

void FrameWriter::setcaps(const TermCaps& caps) {
    caps_ = caps;
    invalidate();
}

void FrameWriter::setsize(int rows, int cols) {
    termrows_ = rows;
    termcols_ = cols;
    // Lets the notice be written again, cut to the new width, if the terminal is still too small.
    noticeshown_ = false;
    invalidate();
}

void FrameWriter::invalidate() {
    valid_ = false;
    cursorvis_ = -1;
    penknown_ = false;
    // With -1 no shortcut in moveto applies, so the next move is a full cursor address.
    termrow_ = termcol_ = -1;
}

void FrameWriter::leave() {
    putcap(caps_.sgr0);
    putcap(caps_.cnorm);
    penknown_ = false;
}

// One SGR sequence with only what changes. A blank's foreground, bold and blink do not
// show, so it keeps whatever the terminal has, or takes the next glyph's at once.
void FrameWriter::setpen(const CellLook& want, bool blank, const CellLook* next) {
    CellLook w = want.invisible ? CellLook{} : want;
    bool free = blank && !w.underline && !w.reverse;
    // When the next glyph has the same background, its colours are sent with this blank, so one
    // sequence serves both cells. The foreground now matters, hence free is cleared.
    if (free && next && next->bg == w.bg && !next->underline && !next->reverse) {
        w.fg = next->fg;
        w.bold = next->bold;
        w.blink = next->blink;
        free = false;
    }
    // No attribute is switched off singly here; a 0 clears them all. Going from bold on background
    // 4 to plain colour 2 on 4 gives "0;32;44" in 16 colours. A free blank puts up with leftover
    // bold or blink.
    const bool reset = !penknown_ || (pen_.underline && !w.underline) || (pen_.reverse && !w.reverse) ||
                       (!free && ((pen_.bold && !w.bold) || (pen_.blink && !w.blink)));
    const CellLook base = reset ? CellLook{} : pen_;
    if (free) {
        w.fg = base.fg;
        w.bold = base.bold;
        w.blink = base.blink;
    }
    char params[64];
    size_t n = 0;
    const auto add = [&](const char* fmt, int v) {
        if (n) params[n++] = ';';
        const int m = std::snprintf(params + n, sizeof params - n, fmt, v);
        // snprintf returns the length it wanted, not what fitted, so n is held inside the buffer.
        n = std::min(sizeof params - 1, n + size_t(std::max(m, 0)));
    };
    if (reset) add("%d", 0);
    if (w.bold && !base.bold) add("%d", 1);
    if (w.underline && !base.underline) add("%d", 4);
    if (w.blink && !base.blink) add("%d", 5);
    if (w.reverse && !base.reverse) add("%d", 7);
    // In 16 colours, 4 becomes 34 and 12 becomes 94 (90 + 12 - 8). A negative colour is the
    // terminal's default.
    if (w.fg != base.fg) {
        if (w.fg < 0) add("%d", 39);
        else if (caps_.depth == Depth::colours256) add("38;5;%d", w.fg);
        else add("%d", w.fg < 8 ? 30 + w.fg : 90 + w.fg - 8);
    }
    if (w.bg != base.bg) {
        if (w.bg < 0) add("%d", 49);
        else if (caps_.depth == Depth::colours256) add("48;5;%d", w.bg);
        else add("%d", 40 + w.bg);
    }
    // An empty parameter list must not be sent, since the terminal reads it as a reset.
    if (n) {
        out_ += "\x1b[";
        out_.append(params, n);
        out_ += 'm';
    }
    pen_ = w;
    penknown_ = true;
}

// The cheapest way there: nothing, the wrap after a full row, a carriage return, cells
// rewritten that already show the right thing, a relative move or a cursor address.
void FrameWriter::moveto(int r, int c, bool forglyph, const uint16_t* row, int cols, Depth depth) {
    if (termrow_ == r && termcol_ == c) return;
    // Costs no bytes, because the coming glyph itself triggers the wrap. An erase or a cursor
    // placement would not, so those callers pass forglyph as false. Below the last row the wrap
    // would scroll.
    if (forglyph && caps_.wraps && termcol_ == termcols_ && termrow_ + 1 == r && c == 0 && r < termrows_) {
        termrow_ = r;
        termcol_ = 0;
        return;
    }
    std::string best = terminfo::param(caps_.cup, r, c);
    // The shortcuts need a known column on the same row; a pending wrap, where termcol_ equals
    // termcols_, is excluded.
    if (termrow_ == r && termcol_ >= 0 && termcol_ < termcols_) {
        if (c == 0 && best.size() > 1) best = "\r";
        if (c > termcol_ && !caps_.cuf.empty()) {
            const std::string rel = terminfo::param(caps_.cuf, c - termcol_);
            if (rel.size() < best.size()) best = rel;
        }
        // Each cell costs at least one byte, so a gap as long as the best move cannot win.
        // Rewriting "ab" takes 2 bytes where ESC[2C takes 4.
        if (c > termcol_ && penknown_ && c - termcol_ < int(best.size())) {
            std::string again;
            bool ok = true;
            // row is the shadow, already brought up to date left of c. The loop gives up at the
            // first cell the current pen would show differently, or once the text is no shorter.
            for (int k = termcol_; k < c && k < cols && ok; k++) {
                const uint16_t cell = row[k];
                const CellLook l = celllook(uint8_t(cell >> 8), depth);
                const CellLook w = l.invisible ? CellLook{} : l;
                ok = w == pen_ || (blankcell(cell, l) && sameblank(w, pen_));
                if (ok) addglyph(again, cell, l);
                ok = ok && again.size() < best.size();
            }
            if (ok) best = again;
        }
    }
    out_ += best;
    termrow_ = r;
    termcol_ = c;
}

void FrameWriter::fullclear(const CellLook& look) {
    penknown_ = false;
    // The pen goes first because a terminal with bce clears to the current background. Forgetting
    // the old pen forces a reset before it.
    setpen(look, true);
    putcap(caps_.clear);
    termrow_ = termcol_ = 0;
}

void FrameWriter::notice(int rows, int cols) {
    if (noticeshown_) return;
    fullclear(CellLook{});
    char text[80];
    const int n = std::snprintf(text, sizeof text, "Please enlarge the terminal to %d x %d", cols, rows);
    // Cut to the terminal's width so it does not wrap: for 80 x 25 the text has 38 characters, and
    // a 30-column terminal gets the first 30.
    out_.append(text, size_t(std::clamp(std::min(n, termcols_), 0, int(sizeof text) - 1)));
    putcap(caps_.civis);
    noticeshown_ = true;
    // The notice has overwritten the screen, so the shadow no longer holds. noticeshown_ survives
    // this and keeps later frames silent.
    invalidate();
}

void FrameWriter::frame(const uint8_t* mem, const ScreenGeometry& g) {
    const int rows = std::min<int>(g.rows, 60), cols = std::min<int>(g.columns, 132);
    if (rows > termrows_ || cols > termcols_) return notice(rows, cols);
    if (noticeshown_) {
        noticeshown_ = false;
        invalidate();
    }
    // The shadow is indexed by cols and compared by the mode's look, so a change of either makes
    // it useless.
    if (g.mode != lastmode_ || rows != lastrows_ || cols != lastcols_) {
        lastmode_ = g.mode;
        lastrows_ = uint8_t(rows);
        lastcols_ = uint8_t(cols);
        invalidate();
    }
    const Depth depth = g.mode == 7 ? Depth::mono : caps_.depth;
    const auto cellat = [&](int r, int c) {
        // Offsets are 16 bits and wrap within the segment, for the attribute byte too. With 80
        // columns, row 1, column 2 lies (80 + 2) * 2 = 164 bytes into the page.
        const uint16_t off = uint16_t(g.pageoffset + (r * cols + c) * 2);
        return shown(mem[(uint32_t(g.segment) << 4) + off], mem[(uint32_t(g.segment) << 4) + uint16_t(off + 1)]);
    };
    if (!valid_) {
        // Clear in the commonest blank where the erase takes the colour, so those
        // cells need nothing more; elsewhere every cell is written.
        uint16_t clearcell = 0x0720;
        // Only when the page fills the terminal exactly, or the colour would spill into the area
        // around it.
        if (depth != Depth::mono && rows == termrows_ && cols == termcols_) {
            int count[256] = {};
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) {
                    const uint16_t cell = cellat(r, c);
                    if ((cell & 0xFF) == 0x20) count[cell >> 8]++;
                }
            const int best = int(std::max_element(count, count + 256) - count);
            // With no blank on the page the count is 0 and the default clear cell stays.
            if (count[best]) clearcell = uint16_t(best << 8 | 0x20);
        }
        const CellLook look = celllook(uint8_t(clearcell >> 8), depth);
        const bool erasematches = depth == Depth::mono || caps_.bce;
        fullclear(depth == Depth::mono || look.underline || look.reverse ? CellLook{} : look);
        // Cells equal to clearcell are then skipped below. unknowncell matches nothing, so it
        // forces every cell to be written.
        shadow_.assign(size_t(rows) * cols, erasematches && !look.underline && !look.reverse ? clearcell : unknowncell);
        valid_ = true;
    }
    for (int r = 0; r < rows; r++) {
        uint16_t* row = &shadow_[size_t(r) * cols];
        for (int c = 0; c < cols; c++) {
            const uint16_t cell = cellat(r, c);
            if (row[c] == cell) continue;
            const CellLook l = celllook(uint8_t(cell >> 8), depth);
            const bool blank = blankcell(cell, l);
            if (blank && row[c] != unknowncell) {
                const uint16_t was = row[c];
                const CellLook wl = celllook(uint8_t(was >> 8), depth);
                // Only the shadow changes: a blank going from attribute 0x07 to 0x02 looks the
                // same, so no bytes are sent.
                if (blankcell(was, wl) && sameblank(wl.invisible ? CellLook{} : wl, l.invisible ? CellLook{} : l)) {
                    row[c] = cell;
                    continue;
                }
            }
            if (caps_.lastcellscrolls && r == termrows_ - 1 && c == termcols_ - 1) {
                row[c] = cell;  // writing there would scroll the screen
                continue;
            }
            // Blanks to the end of the row: one erase, where the erase takes the colour.
            const CellLook lb = l.invisible ? CellLook{} : l;
            // The erase runs to the terminal's edge, so the page must be as wide. Without bce only
            // the default background comes out right.
            if (blank && !caps_.el.empty() && cols == termcols_ && !lb.underline && !lb.reverse &&
                (caps_.bce || lb.bg < 0)) {
                int k = c + 1;
                for (; k < cols; k++) {
                    const uint16_t other = cellat(r, k);
                    const CellLook ol = celllook(uint8_t(other >> 8), depth);
                    if (!blankcell(other, ol) || !sameblank(ol.invisible ? CellLook{} : ol, lb)) break;
                }
                int changed = 0;
                for (int j = c; j < cols; j++) changed += row[j] != cellat(r, j);
                // The erase must beat writing the cells: with a 3-byte el, at least 5 must have
                // changed.
                if (k == cols && changed > int(caps_.el.size()) + 1) {
                    if (termrow_ == r && termcol_ == termcols_) termrow_ = termcol_ = -1;  // not from a pending wrap
                    moveto(r, c, false, row, cols, depth);
                    setpen(l, true);
                    putcap(caps_.el);
                    for (int j = c; j < cols; j++) row[j] = cellat(r, j);
                    break;
                }
            }
            moveto(r, c, true, row, cols, depth);
            CellLook next;
            bool hasnext = false;
            if (blank && c + 1 < cols) {
                const uint16_t other = cellat(r, c + 1);
                next = celllook(uint8_t(other >> 8), depth);
                // Borrowing the next cell's colours pays only if that cell is about to be written
                // and shows a glyph.
                hasnext = other != row[c + 1] && !blankcell(other, next);
            }
            setpen(l, blank, hasnext ? &next : nullptr);
            addglyph(out_, cell, l);
            row[c] = cell;
            termcol_ = c + 1;
            // After the last column the wrap is either pending, recorded as termcols_, or the
            // position is unknown and must be addressed afresh.
            if (termcol_ >= termcols_) {
                if (caps_.wraps) termcol_ = termcols_;
                else termrow_ = termcol_ = -1;
            }
        }
    }

    // The hardware cursor: hidden by bit 5 of the start line or by a place off the page.
    int vis = 0;
    if (!g.cursorhidden && g.cursorrow < rows && g.cursorcol < cols)
        vis = (g.cursorend & 0x1F) - (g.cursorstart & 0x1F) >= 3 ? 2 : 1;
    if (vis != cursorvis_) {
        // A shape believed set may not be after a resume: both are sent then.
        const std::string& cvvis = caps_.cvvis.empty() ? caps_.cnorm : caps_.cvvis;
        if (cursorvis_ < 0) putcap(vis == 1 ? cvvis : caps_.cnorm);
        putcap(vis == 0 ? caps_.civis : vis == 2 ? cvvis : caps_.cnorm);
        cursorvis_ = vis;
    }
    if (vis) {
        if (termcol_ == termcols_) termrow_ = termcol_ = -1;
        // Done last, since writing cells moves the terminal's cursor.
        moveto(g.cursorrow, g.cursorcol, false, &shadow_[size_t(g.cursorrow) * cols], cols, depth);
    }
}

}  // namespace tesk
