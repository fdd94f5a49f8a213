// The frame writer: the screen in video memory to the fewest bytes, from a shadow of
// what the terminal shows.
#include <tesk/host/frame/framewriter.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tesk/host/frame/capstring.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

// A cell as compared with the shadow: the three blank codes are one.
uint16_t shown(uint8_t ch, uint8_t at) { return uint16_t(at << 8 | (ch == 0 || ch == 0xFF ? 0x20 : ch)); }
constexpr uint16_t unknowncell = 0xFFFF;  // never a shown cell: 0xFF is shown as 0x20

bool blankcell(uint16_t cell, const CellLook& l) { return l.invisible || (cell & 0xFF) == 0x20; }

// A blank shows only its background, unless underlined or reversed.
bool sameblank(const CellLook& a, const CellLook& b) {
    if (a.underline != b.underline || a.reverse != b.reverse || a.bg != b.bg) return false;
    return (!a.underline && !a.reverse) || a.fg == b.fg;
}

// The line-drawing set by its VT100 names: the frames (double lines drawn single), the
// blocks and the few symbols it has.
char vt100name(uint8_t code) {
    switch (code) {
    case 0xC4:
    case 0xCD: return 'q';
    case 0xB3:
    case 0xBA: return 'x';
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return 'l';
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7: return 'k';
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3: return 'm';
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD: return 'j';
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return 't';
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return 'u';
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return 'w';
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return 'v';
    case 0xC5:
    case 0xCE:
    case 0xD8:
    case 0xD7: return 'n';
    case 0xB0:
    case 0xB1:
    case 0xB2: return 'a';
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF: return '0';  // the solid block
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0xF9:
    case 0xFA: return '~';
    case 0xF3: return 'y';
    case 0xF2: return 'z';
    case 0xE3: return '{';
    case 0x9C: return '}';
    case 0x04: return '`';
    case 0x18:
    case 0x1E: return '-';
    case 0x19:
    case 0x1F: return '.';
    case 0x1A:
    case 0x10: return '+';
    case 0x1B:
    case 0x11: return ',';
    default: return 0;
    }
}

// ASCII stand-ins for the codes outside ASCII, 0x00 to 0x1F, then 0x7F to 0xFF.
constexpr char lowstandins[] = " ooHDCS*#o#mfdd*><|!PS_|^v><L-^v";
constexpr char highstandins[] =
    "^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++++++-++++++++=+++++++++++++#####"
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";
static_assert(sizeof lowstandins == 33 && sizeof highstandins == 130);

// The letter a character outside code page 437 is read as in ASCII: its base letter
// for Latin, the usual transliteration's first letter for Greek and Cyrillic.
char latinstandin(char32_t u) {
    static constexpr char latin1[] =
        " !cLoY|S\"Ca<--R-o+23'uP.,1o>%%%?"
        "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    static constexpr char extendeda[] =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNn"
        "OoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static constexpr char greek[] = "A.EHI?O?YWiABGDEZHTIKLMNXOPR?STYFXPWIYaehiyabgdezhtiklmnxoprsstyfxpwiyoyw";
    static constexpr char cyrillic[] =
        "EEDGESIIJLNCKIUDABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA"
        "abvgdezzijklmnoprstufhccss'y'euaeedgesiijlnckiud";
    static_assert(sizeof latin1 == 97 && sizeof extendeda == 129 && sizeof greek == 74 && sizeof cyrillic == 97);
    if (u >= 0xA0 && u <= 0xFF) return latin1[u - 0xA0];
    if (u >= 0x100 && u <= 0x17F) return extendeda[u - 0x100];
    if (u >= 0x386 && u <= 0x3CE) return greek[u - 0x386];
    if (u >= 0x400 && u <= 0x45F) return cyrillic[u - 0x400];
    switch (u) {
    case 0x2017: return '=';
    case 0x02C7: return 'v';
    case 0x02D8: return 'u';
    case 0x02D9: return '.';
    case 0x02DB: return ',';
    case 0x02DD: return '"';
    case 0x2116: return 'N';
    default: return '?';
    }
}

}  // namespace

std::vector<Glyph> glyphtable(const TermCaps& caps, int page) {
    std::vector<Glyph> t(256);
    for (int code = 0; code < 256; code++) {
        Glyph& g = t[size_t(code)];
        const auto put = [&](const std::string& bytes, int8_t set) {
            std::memcpy(g.bytes, bytes.data(), std::min(bytes.size(), sizeof g.bytes));
            g.size = uint8_t(std::min(bytes.size(), sizeof g.bytes));
            g.set = set;
        };
        const char32_t u = screenglyph(uint8_t(code), page);
        // Outside UTF-8 a character that code page 437 has as well looks as it does
        // there; the line-drawing set and the stand-ins are known by 437's codes.
        const int as437 = u == screenglyph(uint8_t(code)) ? code : fromunicode(u);
        if (u < 0x7F) {
            put(std::string(1, char(u)), caps.utf8 || u == U' ' ? -1 : 0);
            continue;
        }
        if (caps.utf8) {
            std::string bytes;
            pututf8(bytes, u);
            put(bytes, -1);
            continue;
        }
        // The terminal's line-drawing set where it has the glyph; the solid block
        // falls back on the shaded one.
        if (char name = as437 < 0 ? 0 : vt100name(uint8_t(as437)); name && !caps.smacs.empty()) {
            const auto find = [&](char n) -> int {
                for (size_t i = 0; i + 1 < caps.acsc.size(); i += 2)
                    if (caps.acsc[i] == n) return uint8_t(caps.acsc[i + 1]);
                return -1;
            };
            int byte = find(name);
            if (byte < 0 && name == '0') byte = find('a');
            if (byte > 0x20 && byte < 0x7F) {
                put(std::string(1, char(byte)), 1);
                continue;
            }
        }
        // The locale's own character, where it is one byte; else a stand-in.
        char local[MB_LEN_MAX];
        const int n = std::wctomb(local, wchar_t(u));
        if (n == 1 && uint8_t(local[0]) >= 0xA0) {
            put(std::string(local, 1), 0);
            continue;
        }
        const char standin = as437 < 0       ? latinstandin(u)
                             : as437 < 0x20  ? lowstandins[as437]
                             : as437 >= 0x7F ? highstandins[as437 - 0x7F]
                                             : char(as437);
        put(std::string(1, standin), 0);
    }
    return t;
}

void FrameWriter::setcaps(const TermCaps& caps) {
    caps_ = caps;
    glyphs_ = glyphtable(caps_, page_);
    invalidate();
}

void FrameWriter::setpage(int number) {
    if (number == page_) return;
    page_ = number;
    glyphs_ = glyphtable(caps_, page_);
    invalidate();
}

CellLook FrameWriter::look(uint8_t attr, Depth depth) const {
    CellLook l = celllook(attr, depth);
    l.bold = l.bold && caps_.bold;
    l.underline = l.underline && caps_.underline;
    l.blink = l.blink && caps_.blink;
    l.reverse = l.reverse && caps_.reverse;
    return l;
}

// The switch into the line-drawing set or out of it, the first time after the terminal
// was lost with the designation that makes the switch work.
void FrameWriter::setset(int set) {
    if (set < 0 || set == set_) return;
    if (set_ < 0) putcap(caps_.enacs);
    putcap(set ? caps_.smacs : caps_.rmacs);
    set_ = set;
}

void FrameWriter::addglyph(std::string& out, uint16_t cell, const CellLook& l) {
    const Glyph& g = glyphs_[l.invisible ? 0x20 : cell & 0xFF];
    if (&out == &out_) setset(g.set);
    out.append(g.bytes, g.size);
}

void FrameWriter::setsize(int rows, int cols) {
    termrows_ = rows;
    termcols_ = cols;
    noticeshown_ = false;
    invalidate();
}

void FrameWriter::invalidate() {
    valid_ = false;
    cursorvis_ = -1;
    penknown_ = false;
    set_ = -1;
    termrow_ = termcol_ = -1;
}

void FrameWriter::leave() {
    if (set_ != 0 && !caps_.utf8) putcap(caps_.rmacs);
    set_ = 0;
    putcap(caps_.sgr0);
    putcap(caps_.cnorm);
    penknown_ = false;
    cursorvis_ = -1;
}

// One SGR sequence with only what changes. A blank's foreground, bold and blink do not
// show, so it keeps whatever the terminal has, or takes the next glyph's at once.
void FrameWriter::setpen(const CellLook& want, bool blank, const CellLook* next) {
    CellLook w = want.invisible ? CellLook{} : want;
    bool free = blank && !w.underline && !w.reverse;
    if (free && next && next->bg == w.bg && !next->underline && !next->reverse) {
        w.fg = next->fg;
        w.bold = next->bold;
        w.blink = next->blink;
        free = false;
    }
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
        n = std::min(sizeof params - 1, n + size_t(std::max(m, 0)));
    };
    if (reset) add("%d", 0);
    if (w.bold && !base.bold) add("%d", 1);
    if (w.underline && !base.underline) add("%d", 4);
    if (w.blink && !base.blink) add("%d", 5);
    if (w.reverse && !base.reverse) add("%d", 7);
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
    if (forglyph && caps_.wraps && termcol_ == termcols_ && termrow_ + 1 == r && c == 0 && r < termrows_) {
        termrow_ = r;
        termcol_ = 0;
        return;
    }
    std::string best = capparam(caps_.cup, r, c);
    if (termrow_ == r && termcol_ >= 0 && termcol_ < termcols_) {
        if (c == 0 && best.size() > 1) best = "\r";
        if (c > termcol_ && !caps_.cuf.empty()) {
            const std::string rel = capparam(caps_.cuf, c - termcol_);
            if (rel.size() < best.size()) best = rel;
        }
        if (c > termcol_ && penknown_ && c - termcol_ < int(best.size())) {
            std::string again;
            bool ok = true;
            for (int k = termcol_; k < c && k < cols && ok; k++) {
                const uint16_t cell = row[k];
                const CellLook l = look(uint8_t(cell >> 8), depth);
                const CellLook w = l.invisible ? CellLook{} : l;
                const int set = glyphs_[l.invisible ? 0x20 : cell & 0xFF].set;
                ok = (w == pen_ || (blankcell(cell, l) && sameblank(w, pen_))) && (set < 0 || set == set_);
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
    setpen(look, true);
    putcap(caps_.clear);
    termrow_ = termcol_ = 0;
}

void FrameWriter::notice(int rows, int cols) {
    if (noticeshown_) return;
    fullclear(CellLook{});
    if (!caps_.utf8) setset(0);
    char text[80];
    const int n = std::snprintf(text, sizeof text, "Please enlarge the terminal to %d x %d", cols, rows);
    out_.append(text, size_t(std::clamp(std::min(n, termcols_), 0, int(sizeof text) - 1)));
    putcap(caps_.civis);
    noticeshown_ = true;
    invalidate();
}

// The PC's screen as one frame reads it: where it lies in memory, its size, and the depth
// its attributes show at.
struct FrameWriter::View {
    const uint8_t* mem;
    uint32_t base;
    uint16_t pageoffset;
    int rows, cols;
    Depth depth;
    uint16_t cell(int r, int c) const {
        const uint16_t off = uint16_t(pageoffset + (r * cols + c) * 2);
        return shown(mem[base + off], mem[base + uint16_t(off + 1)]);
    }
};

void FrameWriter::frame(const uint8_t* mem, const ScreenGeometry& g) {
    const int rows = std::min<int>(g.rows, 60), cols = std::min<int>(g.columns, 132);
    if (rows > termrows_ || cols > termcols_) return notice(rows, cols);
    follow(g.mode, rows, cols);
    // A colour adapter's attributes on a terminal without colour are read by brightness.
    const Depth depth = g.mode == 7 ? Depth::mono : caps_.depth == Depth::mono ? Depth::nocolour : caps_.depth;
    const View v{mem, uint32_t(g.segment) << 4, g.pageoffset, rows, cols, depth};
    if (!valid_) clearfor(v);
    for (int r = 0; r < rows; r++) drawrow(v, r);
    placecursor(v, g);
}

// After the notice, or in another mode or size, nothing the terminal shows is of use.
void FrameWriter::follow(uint8_t mode, int rows, int cols) {
    if (noticeshown_) {
        noticeshown_ = false;
        invalidate();
    }
    if (mode != lastmode_ || rows != lastrows_ || cols != lastcols_) {
        lastmode_ = mode;
        lastrows_ = uint8_t(rows);
        lastcols_ = uint8_t(cols);
        invalidate();
    }
}

// Clears in the commonest blank where the erase takes the colour, so those cells need
// nothing more; elsewhere every cell is written.
void FrameWriter::clearfor(const View& v) {
    const bool coloured = v.depth != Depth::mono && v.depth != Depth::nocolour;
    uint16_t clearcell = 0x0720;
    if (coloured && v.rows == termrows_ && v.cols == termcols_) {
        int count[256] = {};
        for (int r = 0; r < v.rows; r++)
            for (int c = 0; c < v.cols; c++) {
                const uint16_t cell = v.cell(r, c);
                if ((cell & 0xFF) == 0x20) count[cell >> 8]++;
            }
        const int best = int(std::max_element(count, count + 256) - count);
        if (count[best]) clearcell = uint16_t(best << 8 | 0x20);
    }
    const CellLook clearlook = look(uint8_t(clearcell >> 8), v.depth);
    const bool erasematches = !coloured || caps_.bce;
    fullclear(!coloured || clearlook.underline || clearlook.reverse ? CellLook{} : clearlook);
    shadow_.assign(size_t(v.rows) * v.cols,
                   erasematches && !clearlook.underline && !clearlook.reverse ? clearcell : unknowncell);
    valid_ = true;
}

// Writes the cells of row r that differ from the shadow.
void FrameWriter::drawrow(const View& v, int r) {
    uint16_t* row = &shadow_[size_t(r) * v.cols];
    for (int c = 0; c < v.cols; c++) {
        const uint16_t cell = v.cell(r, c);
        if (row[c] == cell) continue;
        const CellLook l = look(uint8_t(cell >> 8), v.depth);
        const bool blank = blankcell(cell, l);
        if (blank && row[c] != unknowncell) {
            const uint16_t was = row[c];
            const CellLook wl = look(uint8_t(was >> 8), v.depth);
            if (blankcell(was, wl) && sameblank(wl.invisible ? CellLook{} : wl, l.invisible ? CellLook{} : l)) {
                row[c] = cell;
                continue;
            }
        }
        if (caps_.lastcellscrolls && r == termrows_ - 1 && c == termcols_ - 1) {
            row[c] = cell;  // writing there would scroll the screen
            continue;
        }
        if (blank && erasetoend(v, r, c, l)) break;
        moveto(r, c, true, row, v.cols, v.depth);
        CellLook next;
        bool hasnext = false;
        if (blank && c + 1 < v.cols) {
            const uint16_t other = v.cell(r, c + 1);
            next = look(uint8_t(other >> 8), v.depth);
            hasnext = other != row[c + 1] && !blankcell(other, next);
        }
        setpen(l, blank, hasnext ? &next : nullptr);
        addglyph(out_, cell, l);
        row[c] = cell;
        termcol_ = c + 1;
        if (termcol_ >= termcols_) {
            if (caps_.wraps) termcol_ = termcols_;
            else termrow_ = termcol_ = -1;
        }
    }
}

// Blanks from column c to the end of the row: one erase, where the erase takes the colour
// and is shorter than the cells it replaces. False when it does not pay.
bool FrameWriter::erasetoend(const View& v, int r, int c, const CellLook& l) {
    const CellLook lb = l.invisible ? CellLook{} : l;
    if (caps_.el.empty() || v.cols != termcols_ || lb.underline || lb.reverse || !(caps_.bce || lb.bg < 0))
        return false;
    for (int k = c + 1; k < v.cols; k++) {
        const uint16_t other = v.cell(r, k);
        const CellLook ol = look(uint8_t(other >> 8), v.depth);
        if (!blankcell(other, ol) || !sameblank(ol.invisible ? CellLook{} : ol, lb)) return false;
    }
    uint16_t* row = &shadow_[size_t(r) * v.cols];
    int changed = 0;
    for (int j = c; j < v.cols; j++) changed += row[j] != v.cell(r, j);
    if (changed <= int(caps_.el.size()) + 1) return false;
    if (termrow_ == r && termcol_ == termcols_) termrow_ = termcol_ = -1;  // not from a pending wrap
    moveto(r, c, false, row, v.cols, v.depth);
    setpen(l, true);
    putcap(caps_.el);
    for (int j = c; j < v.cols; j++) row[j] = v.cell(r, j);
    return true;
}

// The hardware cursor: hidden by bit 5 of the start line or by a place off the page.
void FrameWriter::placecursor(const View& v, const ScreenGeometry& g) {
    int vis = 0;
    if (!g.cursorhidden && g.cursorrow < v.rows && g.cursorcol < v.cols)
        vis = (g.cursorend & 0x1F) - (g.cursorstart & 0x1F) >= 3 ? 2 : 1;
    if (vis != cursorvis_) {
        // A shape believed set may not be after a resume: both are sent then. The very
        // visible cursor of some terminals (screen's) only changes the shape of a shown one.
        if (vis == 0) {
            putcap(caps_.civis);
        } else if (vis == 1 || caps_.cvvis.empty()) {
            if (cursorvis_ < 0) putcap(caps_.cvvis);
            putcap(caps_.cnorm);
        } else {
            if (cursorvis_ != 1) putcap(caps_.cnorm);
            putcap(caps_.cvvis);
        }
        cursorvis_ = vis;
    }
    if (vis) {
        if (termcol_ == termcols_) termrow_ = termcol_ = -1;
        moveto(g.cursorrow, g.cursorcol, false, &shadow_[size_t(g.cursorrow) * v.cols], v.cols, v.depth);
    } else if (parkrow_ >= 0 && parkcol_ >= 0 && parkrow_ < v.rows && parkcol_ < v.cols) {
        if (termcol_ == termcols_) termrow_ = termcol_ = -1;
        moveto(parkrow_, parkcol_, false, &shadow_[size_t(parkrow_) * v.cols], v.cols, v.depth);
    }
}

}  // namespace tesk
