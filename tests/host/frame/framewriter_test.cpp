// The frame writer against a small terminal model: the bytes it writes are parsed as a
// terminal would (only the sequences it may send are understood, anything else fails),
// applied to a model screen and compared, cell by cell, with video memory, over random
// screens, for every supported terminal type in UTF-8 and in a locale without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <tesk/host/frame/framewriter.h>
#include <tesk/host/frame/look.h>
#include <tesk/host/terminal/internal/terminfo.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {
namespace {

// ---- The model -----------------------------------------------------------------------

struct Rendition {
    // Minus 1 stands for the terminal's default colour, which SGR 39 and 49 bring back; 0 to 7 are
    // the plain colours, 8 to 15 the bright ones, and 38;5 or 48;5 set an index directly.
    int fg = -1, bg = -1;
    bool bold = false, underline = false, blink = false, reverse = false;
    bool operator==(const Rendition&) const = default;
};

// The defaults make a new model start as a cleared screen: spaces in the default rendition.
struct ModelCell {
    char32_t glyph = U' ';
    Rendition r;
};

// DEC special graphics as the terminals of the list show it, with the extensions of
// screen, tmux and the Linux console (arrows and the solid block).
char32_t decgraphic(uint8_t b) {
    switch (b) {
    case '`': return U'◆';
    case 'a': return U'▒';
    case 'f': return U'°';
    case 'g': return U'±';
    case 'h': return U'░';
    case 'j': return U'┘';
    case 'k': return U'┐';
    case 'l': return U'┌';
    case 'm': return U'└';
    case 'n': return U'┼';
    case 'q': return U'─';
    case 't': return U'├';
    case 'u': return U'┤';
    case 'v': return U'┴';
    case 'w': return U'┬';
    case 'x': return U'│';
    case 'y': return U'≤';
    case 'z': return U'≥';
    case '{': return U'π';
    case '|': return U'≠';
    case '}': return U'£';
    case '~': return U'·';
    case '0': return U'█';
    case '+': return U'→';
    case ',': return U'←';
    case '-': return U'↑';
    case '.': return U'↓';
    // A byte with no entry shows as itself, so a letter wrongly sent while the graphics set is
    // active may go through here and is caught later, when the cells are compared.
    default: return b;
    }
}

// A screen fed with bytes. Text goes through put, sequences through escape, and both change the
// same cursor, pen and cells; the first thing not understood stops the feed and leaves its reason
// in error_. State carries over from one feed to the next, as in a real terminal, so one frame's
// leftovers affect the following one.
class Terminal {
public:
    Terminal(int rows, int cols, bool bce, bool utf8) : rows_(rows), cols_(cols), bce_(bce), utf8_(utf8) {
        cells_.resize(size_t(rows * cols));
    }

    // Applies the bytes; false with a reason for anything a terminal of the list would
    // not do as the writer means it.
    bool feed(const std::string& bytes) {
        // The loop has no increment of its own: escape moves i past its sequence, the other
        // branches step past the byte or the whole UTF-8 character.
        for (size_t i = 0; i < bytes.size();) {
            const auto b = uint8_t(bytes[i]);
            if (b == 0x1B) {
                if (!escape(bytes, i)) return false;
                continue;
            }
            i++;
            if (b == '\r') {
                col_ = 0;
                wrap_ = false;
            } else if (b == 0x0E) {
                shifted_ = true;
            } else if (b == 0x0F) {
                shifted_ = false;
            } else if (b == 0x07) {
            } else if (b >= 0x20 && b < 0x7F) {
                // Shift Out and Shift In choose between G1 and G0; whether the byte is a letter or
                // a line then depends on what was last designated into the chosen one.
                const bool graphics = shifted_ ? g1_ : g0_;
                if (!put(graphics ? decgraphic(b) : char32_t(b))) return false;
            } else if (b >= 0x80 && utf8_) {
                // i is already past the lead byte, so decoding starts one back; getutf8 moves at
                // to the end of the character.
                size_t at = i - 1;
                const char32_t c = getutf8(bytes, at);
                if (c == badutf8) return fail("malformed UTF-8");
                i = at;
                if (!put(c)) return false;
            } else {
                return fail(b >= 0x80 ? "a byte above 0x7F outside UTF-8" : "an unexpected control byte");
            }
        }
        return true;
    }

    // A new size, as a window change leaves it: the modes kept, the cells unknown.
    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        // The question marks make missing repaints visible: a cell that should be blank fails in
        // shows unless the writer sends it again.
        cells_.assign(size_t(rows * cols), ModelCell{U'?', {}});
        row_ = col_ = 0;
        wrap_ = false;
    }

    // Cells lie row by row, so on 80 columns row 2, column 5 is index 165. Nothing checks the
    // range; callers stay within the model's size.
    const ModelCell& at(int r, int c) const { return cells_[size_t(r * cols_ + c)]; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool pendingwrap() const { return wrap_; }
    bool cursorvisible() const { return visible_; }
    const std::string& error() const { return error_; }

private:
    // Returns false so that a caller can record the reason and give up in one statement.
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // Models the delayed wrap: a glyph in the last column leaves the cursor there with wrap_ set,
    // and the next glyph moves to the following row first. On 80 columns, column 79 is written and
    // col_ stays 79; one more glyph lands in column 0 below. In the last row that would scroll,
    // which the writer must not cause.
    bool put(char32_t c) {
        if (wrap_) {
            if (row_ == rows_ - 1) return fail("a glyph past the last cell scrolls the screen");
            row_++;
            col_ = 0;
            wrap_ = false;
        }
        cells_[size_t(row_ * cols_ + col_)] = {c, pen_};
        if (col_ == cols_ - 1) wrap_ = true;
        else col_++;
        return true;
    }

    // Blanks the cells from from up to, not including, to, without moving the cursor. With back
    // colour erase the blanks take the pen's background, otherwise the default one; no other
    // attribute reaches them, which is why an erase with reverse or underline on is refused.
    bool erase(int from, int to) {
        if (pen_.reverse || pen_.underline) return fail("an erase in reverse or underline");
        Rendition blank;
        if (bce_) blank.bg = pen_.bg;
        for (int k = from; k < to; k++) cells_[size_t(k)] = {U' ', blank};
        return true;
    }

    bool sgr(const std::vector<int>& p) {
        // An empty list is a bare CSI m, which resets like parameter 0.
        if (p.empty()) pen_ = {};
        for (size_t k = 0; k < p.size(); k++) {
            const int v = p[k];
            if (v == 0) pen_ = {};
            else if (v == 1) pen_.bold = true;
            else if (v == 4) pen_.underline = true;
            else if (v == 5) pen_.blink = true;
            else if (v == 7) pen_.reverse = true;
            else if (v >= 30 && v <= 37) pen_.fg = v - 30;
            else if (v >= 90 && v <= 97) pen_.fg = v - 90 + 8;
            else if (v == 39) pen_.fg = -1;
            else if (v >= 40 && v <= 47) pen_.bg = v - 40;
            else if (v == 49) pen_.bg = -1;
            else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                (v == 38 ? pen_.fg : pen_.bg) = p[k + 2];
                // Steps over the 5 and the index. For 38;5;200 the pen gets foreground 200 and the
                // loop goes on after it; without the step the 5 would be taken for blink and the
                // 200 would fail.
                k += 2;
            } else return fail("SGR " + std::to_string(v));
        }
        return true;
    }

    // On entry i is at the ESC; on success it is just past the sequence. After a failure its place
    // does not matter, since feed stops at once.
    bool escape(const std::string& s, size_t& i) {
        if (i + 1 >= s.size()) return fail("a sequence cut short");
        const char kind = s[i + 1];
        if (kind == '(' || kind == ')') {
            if (i + 2 >= s.size()) return fail("a sequence cut short");
            const char set = s[i + 2];
            // 0 designates the line-drawing set and B plain ASCII. The designation alone shows
            // nothing until the shift state selects that set.
            if (set != '0' && set != 'B') return fail(std::string("character set ") + set);
            (kind == '(' ? g0_ : g1_) = set == '0';
            i += 3;
            return true;
        }
        if (kind != '[') return fail(std::string("ESC ") + kind);
        size_t k = i + 2;
        // The question mark comes before the digits and marks a private sequence, whose final
        // letters mean something else than the plain ones below.
        const bool priv = k < s.size() && s[k] == '?';
        if (priv) k++;
        std::vector<int> p;
        std::string digits;
        // Collects the numbers between semicolons, an empty one counting as 0: "5;10" gives 5 and
        // 10, ";5" gives 0 and 5.
        for (; k < s.size() && (std::isdigit(uint8_t(s[k])) || s[k] == ';'); k++) {
            if (s[k] == ';') {
                p.push_back(digits.empty() ? 0 : std::stoi(digits));
                digits.clear();
            } else digits += s[k];
        }
        // The last number has no semicolon after it, so it is added here; a trailing semicolon
        // adds a 0, so "5;" gives 5 and 0. No digits at all leaves the list empty, which sgr tells
        // apart from nothing else but treats as a reset.
        if (!digits.empty() || (!p.empty() && s[k - 1] == ';')) p.push_back(digits.empty() ? 0 : std::stoi(digits));
        if (k >= s.size()) return fail("a sequence cut short");
        const char final = s[k];
        // Moved past the final byte before the dispatch, so that the returns below need not do it.
        i = k + 1;
        const int p0 = p.empty() ? 0 : p[0];
        if (priv) {
            if (final == 'c') return true;  // the Linux console's cursor size
            if (final != 'h' && final != 'l') return fail(std::string("CSI ? ") + final);
            for (const int v : p) {
                // Mode 25 shows or hides the cursor; mode 12 is let through without effect on the
                // model.
                if (v == 25) visible_ = final == 'h';
                else if (v != 12) return fail("mode ?" + std::to_string(v));
            }
            return true;
        }
        switch (final) {
        case 'H':
            // Addresses count from 1, and a missing or zero one means 1: CSI 5;10H goes to row 4,
            // column 9, and a bare CSI H to the top left.
            row_ = (p.size() > 0 && p[0] ? p[0] : 1) - 1;
            col_ = (p.size() > 1 && p[1] ? p[1] : 1) - 1;
            wrap_ = false;
            // A real terminal would clamp the address to its edge and hide the mistake; here it is
            // an error.
            if (row_ >= rows_ || col_ >= cols_) return fail("a cursor address off the screen");
            return true;
        case 'C':
            // Moves by at least one column and stops at the last one, never going on to the next
            // row.
            col_ = std::min(cols_ - 1, col_ + std::max(p0, 1));
            wrap_ = false;
            return true;
        case 'K':
            if (p0 != 0) return fail("EL " + std::to_string(p0));
            wrap_ = false;
            // After a glyph in the last column the cursor still stands on it, so an erase sent at
            // that point wipes the glyph just written. The comparison then shows the loss.
            return erase(row_ * cols_ + col_, (row_ + 1) * cols_);
        // The count is cut at the end of the row: 10 cells from column 75 of 80 clear columns 75
        // to 79.
        case 'X': return erase(row_ * cols_ + col_, row_ * cols_ + std::min(cols_, col_ + std::max(p0, 1)));
        case 'J':
            // Clears the whole screen but leaves the cursor where it was; the writer has to
            // address it itself.
            if (p0 == 2) return erase(0, rows_ * cols_);
            if (p0 == 0) return erase(row_ * cols_ + col_, rows_ * cols_);
            return fail("ED " + std::to_string(p0));
        case 'm': return sgr(p);
        case 'h':
        case 'l':
            if (p0 == 34) return true;  // screen's cursor style
            return fail(std::string("CSI ") + std::to_string(p0) + final);
        default: return fail(std::string("CSI ") + final);
        }
    }

    int rows_, cols_;
    bool bce_, utf8_;
    std::vector<ModelCell> cells_;
    int row_ = 0, col_ = 0;
    // wrap_ means that the last column has been written and the cursor is still on it, waiting for
    // the next glyph.
    bool wrap_ = false, visible_ = true;
    // True in g0_ or g1_ means that the line-drawing set is designated there; shifted_ selects G1.
    bool g0_ = false, g1_ = false, shifted_ = false;
    Rendition pen_;
    std::string error_;
};

// ---- What the terminal should show -----------------------------------------------------

// Outside UTF-8: frames from the line-drawing set, drawn single; blocks as the solid or
// the shaded block; ASCII as it is.
char32_t narrowframe(uint8_t code, const TermCaps& caps) {
    bool solid = false;
    // acsc is a string of pairs, the set's own letter first, so only the even places are looked
    // at. Looking at all of them could take the second half of a pair for the solid block's entry.
    for (size_t i = 0; i + 1 < caps.acsc.size(); i += 2) solid = solid || caps.acsc[i] == '0';
    struct Group {
        const char* codes;
        char32_t glyph;
    };
    // Single, double and mixed frames fall together, as the set has single lines only: 0xC9, 0xBB
    // and 0xC4 become the single corners and the single line.
    static const Group groups[] = {
        {"\xC4\xCD", U'─'},         {"\xB3\xBA", U'│'},         {"\xDA\xC9\xD5\xD6", U'┌'}, {"\xBF\xBB\xB8\xB7", U'┐'},
        {"\xC0\xC8\xD4\xD3", U'└'}, {"\xD9\xBC\xBE\xBD", U'┘'}, {"\xC3\xCC\xC6\xC7", U'├'}, {"\xB4\xB9\xB5\xB6", U'┤'},
        {"\xC2\xCB\xD1\xD2", U'┬'}, {"\xC1\xCA\xCF\xD0", U'┴'}, {"\xC5\xCE\xD8\xD7", U'┼'}, {"\xB0\xB1\xB2", U'▒'},
    };
    for (const Group& g : groups)
        for (const char* p = g.codes; *p; p++)
            if (uint8_t(*p) == code) return g.glyph;
    if (code >= 0xDB && code <= 0xDF) return solid ? U'█' : U'▒';
    // No particular glyph is demanded; shows then accepts anything but a space.
    return 0;
}

// What a cell of video memory should look like, worked out apart from the writer's output so that
// the two can be compared.
struct Expected {
    Rendition r;
    bool blank;
    char32_t glyph;  // 0: any one printable character
};

// Takes the character from the low byte and the attribute from the high one: 0x1F41 is code 0x41
// in attribute 0x1F.
Expected expected(uint16_t cell, Depth depth, const TermCaps& caps, int page) {
    const auto code = uint8_t(cell);
    CellLook l = celllook(uint8_t(cell >> 8), depth);
    // An attribute the terminal has no capability for cannot be asked of the writer, so it is
    // dropped from the expectation.
    l.bold = l.bold && caps.bold;
    l.underline = l.underline && caps.underline;
    l.blink = l.blink && caps.blink;
    l.reverse = l.reverse && caps.reverse;
    const char32_t u = l.invisible ? U' ' : screenglyph(code, page);
    // Must follow the line above, which still needs the invisible flag; after it the cell is
    // expected as a blank in the default look.
    if (l.invisible) l = {};
    Expected e{{l.fg, l.bg, l.bold, l.underline, l.blink, l.reverse}, u == U' ', u};
    // The line-drawing set is known by code page 437's codes.
    const bool as437 = u == screenglyph(code);
    if (!caps.utf8 && u >= 0x7F) e.glyph = caps.smacs.empty() || !as437 ? 0 : narrowframe(code, caps);
    return e;
}

// A blank is judged by what the eye can see: the background, reverse and underline. The foreground
// counts only when one of the last two makes it visible, and bold or blink on a space is ignored,
// which leaves the writer free to erase or to skip attribute changes.
bool shows(const ModelCell& m, const Expected& e) {
    if (e.blank) {
        if (m.glyph != U' ') return false;
        const Rendition& a = m.r;
        const Rendition& b = e.r;
        if (a.bg != b.bg || a.reverse != b.reverse || a.underline != b.underline) return false;
        return (!a.reverse && !a.underline) || a.fg == b.fg;
    }
    if (m.r != e.r) return false;
    if (e.glyph) return m.glyph == e.glyph;
    return m.glyph != U' ';  // a stand-in or a symbol of the line-drawing set
}

// ---- The test -------------------------------------------------------------------------

struct Case {
    // One run of the suite: the terminal type, whether the locale is UTF-8, and whether colour is
    // refused although the terminal has it.
    const char* term;
    bool utf8;
    bool nocolour = false;
};

// GoogleTest finds this overload by its name and uses it to describe the parameter in its
// messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.term << (c.utf8 ? " in UTF-8" : " in ASCII") << (c.nocolour ? " without colour" : "");
}

std::string name(const testing::TestParamInfo<Case>& info) {
    std::string n = info.param.term;
    // GoogleTest allows only letters, digits and underscores in test names, so xterm-256color in
    // UTF-8 becomes xterm_256color_utf8.
    for (char& c : n)
        if (c == '-') c = '_';
    return n + (info.param.utf8 ? "_utf8" : "_ascii") + (info.param.nocolour ? "_nocolour" : "");
}

class FrameWriterModel : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Kept as a string, since a later setlocale may overwrite what the pointer refers to. It
        // comes before any skip because TearDown runs after a skip too.
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        // The locale is set before terminfocaps is called, which is not given the case's utf8
        // flag.
        if (!std::setlocale(LC_CTYPE, GetParam().utf8 ? "C.UTF-8" : "C")) GTEST_SKIP() << "no C.UTF-8 locale";
        if (terminfo::setup(GetParam().term, 1) != 1) GTEST_SKIP() << "no terminfo entry for " << GetParam().term;
        caps_ = terminfocaps(GetParam().nocolour);
        // One megabyte, the real-mode address space, so that a segment shifted left by 4 can index
        // it directly: 0xB800 becomes 0xB8000.
        mem_.assign(1 << 20, 0);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

    // Draws the screen g describes and checks the model against it.
    void check(FrameWriter& w, Terminal& t, const ScreenGeometry& g, const std::string& what) {
        w.frame(mem_.data(), g);
        std::string& bytes = w.output();
        // A failed ASSERT leaves this method only, so run asks HasFatalFailure after its calls.
        ASSERT_TRUE(t.feed(bytes)) << what << ": " << t.error();
        bytes.clear();
        // Mode 7 uses the monochrome attributes on every terminal. In the colour modes a terminal
        // of mono depth is expected to show them at the nocolour depth instead.
        const Depth depth = g.mode == 7 ? Depth::mono : caps_.depth == Depth::mono ? Depth::nocolour : caps_.depth;
        const uint32_t base = uint32_t(g.segment) << 4;
        for (int r = 0; r < g.rows; r++)
            for (int c = 0; c < g.columns; c++) {
                // The offset is cut to 16 bits, and so is that of the attribute byte, so a page
                // running past the end of its segment goes on at its start, as on the machine.
                // poke computes it the same way.
                const uint16_t off = uint16_t(g.pageoffset + (r * g.columns + c) * 2);
                const uint16_t cell = uint16_t(mem_[base + uint16_t(off + 1)] << 8 | mem_[base + off]);
                const Expected e = expected(cell, depth, caps_, page_);
                const ModelCell& m = t.at(r, c);
                ASSERT_TRUE(shows(m, e)) << what << ": row " << r << " column " << c << " cell " << std::hex << cell
                                         << " shows U+" << uint32_t(m.glyph) << std::dec << " fg " << m.r.fg << " bg "
                                         << m.r.bg << " bold " << m.r.bold << " ul " << m.r.underline << " blink "
                                         << m.r.blink << " rev " << m.r.reverse << "; wanted U+" << std::hex
                                         << uint32_t(e.glyph) << std::dec << " fg " << e.r.fg << " bg " << e.r.bg
                                         << " bold " << e.r.bold << " ul " << e.r.underline << " blink " << e.r.blink
                                         << " rev " << e.r.reverse;
            }
        const bool visible = !g.cursorhidden && g.cursorrow < g.rows && g.cursorcol < g.columns;
        // Without civis the terminal has no way to hide the cursor, so its visibility is not
        // compared.
        if (!caps_.civis.empty()) {
            ASSERT_EQ(t.cursorvisible(), visible) << what;
        }
        if (visible) {
            ASSERT_EQ(t.row(), g.cursorrow) << what;
            ASSERT_EQ(t.col(), g.cursorcol) << what;
            // A pending wrap would put the next glyph, and on many terminals the cursor's look, in
            // doubt, although the row and column are right.
            ASSERT_FALSE(t.pendingwrap()) << what;
        } else if (parkrow_ >= 0 && parkrow_ < g.rows) {
            // Hidden, it waits where the host parked it (an announced choice).
            ASSERT_EQ(t.row(), parkrow_) << what << ": parked";
            ASSERT_EQ(t.col(), parkcol_) << what << ": parked";
            ASSERT_FALSE(t.pendingwrap()) << what;
        }
    }
    // A negative row means that no parking place was announced, and then a hidden cursor's
    // position is not checked.
    int parkrow_ = -1, parkcol_ = -1;

    void poke(const ScreenGeometry& g, int r, int c, uint16_t cell) {
        const uint32_t base = uint32_t(g.segment) << 4;
        const uint16_t off = uint16_t(g.pageoffset + (r * g.columns + c) * 2);
        mem_[base + off] = uint8_t(cell);
        mem_[base + uint16_t(off + 1)] = uint8_t(cell >> 8);
    }

    // A change of the kinds programs make: boxes of one cell, text in one attribute,
    // scattered cells, a row blanked to its end, the cursor moved, hidden or resized.
    void mutate(std::mt19937& rng, ScreenGeometry& g) {
        // Gives 0 to n - 1, so n must be above 0. It draws from the generator directly because the
        // library's distributions may differ between implementations, while a seed should give the
        // same screens everywhere.
        const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        static const uint8_t attrs[] = {0x07, 0x1F, 0x0E, 0x79, 0xCF, 0x70, 0x00, 0x01, 0x0F, 0x87, 0x4F, 0x6F, 0x17};
        // Three times in four one of the listed attributes, otherwise any byte.
        const auto attr = [&] { return pick(4) ? attrs[pick(int(sizeof attrs))] : uint8_t(rng()); };
        const auto code = [&] {
            // Four kinds are equally likely and the remaining two cases in six give any byte.
            // Codes 0x00 and 0xFF are drawn on purpose: they show as blanks though they are not
            // spaces.
            switch (pick(6)) {
            case 0: return uint8_t(' ');
            case 1: return uint8_t(pick(2) ? 0x00 : 0xFF);
            case 2: return uint8_t(0xB0 + pick(48));  // frames and blocks
            case 3: return uint8_t('a' + pick(26));
            default: return uint8_t(rng());
            }
        };
        switch (pick(5)) {
        case 0: {
            const int r0 = pick(g.rows), c0 = pick(g.columns);
            // The far corner lies between the near one and the edge, so the box has at least one
            // cell and never leaves the page.
            const int r1 = r0 + pick(g.rows - r0), c1 = c0 + pick(g.columns - c0);
            const uint8_t a = attr(), ch = code();  // in this order whatever the compiler
            const uint16_t cell = uint16_t(a << 8 | ch);
            for (int r = r0; r <= r1; r++)
                for (int c = c0; c <= c1; c++) poke(g, r, c, cell);
            break;
        }
        case 1: {
            const int r = pick(g.rows), c0 = pick(g.columns), n = 1 + pick(30);
            const uint8_t a = attr();
            // The text is cut at the right edge rather than carried over to the next row.
            for (int c = c0; c < std::min<int>(g.columns, c0 + n); c++) {
                const uint8_t ch = code();
                poke(g, r, c, uint16_t(a << 8 | ch));
            }
            break;
        }
        case 2:
            // Counts down to 0 inclusive, which makes 1 to 20 cells.
            for (int k = pick(20); k >= 0; k--) {
                const int r = pick(g.rows), c = pick(g.columns);
                const uint8_t a = attr(), ch = code();
                poke(g, r, c, uint16_t(a << 8 | ch));
            }
            break;
        case 3: {
            const int r = pick(g.rows);
            const uint16_t cell = uint16_t(attr() << 8 | (pick(2) ? 0x20 : 0x00));
            for (int c = pick(g.columns); c < g.columns; c++) poke(g, r, c, cell);
            break;
        }
        default:
            g.cursorrow = uint8_t(pick(g.rows + 1));  // a row off the page hides it
            g.cursorcol = uint8_t(pick(g.columns));
            g.cursorstart = uint8_t(pick(8) ? pick(3) ? 6 : 0 : 0x20);
            g.cursorend = 7;
            g.cursorhidden = g.cursorstart & 0x20;
            break;
        }
    }

    // switchto: the code page the screen is switched to halfway, with nothing on it changed.
    void run(int termrows, int termcols, uint8_t mode, uint8_t rows, uint16_t pageoffset, uint32_t seed,
             int switchto = 0) {
        // Builds a random screen, then draws 60 changed frames with one writer into one model. The
        // two are never reset together in between, so a wrong assumption of the writer about the
        // terminal's state shows up in a later frame.
        ScreenGeometry g{};
        g.mode = mode;
        g.rows = rows;
        g.columns = 80;
        g.segment = mode == 7 ? 0xB000 : 0xB800;
        g.pageoffset = pageoffset;
        g.cursorstart = 6;
        g.cursorend = 7;
        std::mt19937 rng(seed);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < 80; c++) {
                // Half of the cells are the same blank, 0x1F20, to give the writer runs as well as
                // noise.
                const bool blank = rng() & 1;
                poke(g, r, c, uint16_t(blank ? 0x1F20 : rng()));
            }
        FrameWriter w;
        w.setcaps(caps_);
        w.setsize(termrows, termcols);
        Terminal t(termrows, termcols, caps_.bce, caps_.utf8);
        char what[64];
        for (int frame = 0; frame < 60; frame++) {
            for (int k = int(rng() % 4); k >= 0; k--) mutate(rng, g);
            if (rng() % 4 == 0) {
                // Two times in three a row of the page, otherwise no parking place.
                parkrow_ = rng() % 3 ? int(rng() % rows) : -1;
                parkcol_ = int(rng() % 80);
                w.park(parkrow_, parkcol_);
            }
            // Frames 19, 39 and 59 are repainted in full over a model that still holds the old
            // screen.
            if (frame % 20 == 19) w.invalidate();  // a repaint, as after a resume
            if (frame == 30 && switchto) {
                // Draws this frame's changes on the old page first, so that the next check differs
                // from it by the code page alone and fails if the writer compares only memory.
                check(w, t, g, "before the switch");
                if (HasFatalFailure()) return;
                // page_ is set in the same call, so expected and the writer change pages together.
                w.setpage(page_ = switchto);
            }
            std::snprintf(what, sizeof what, "frame %d", frame);
            check(w, t, g, what);
            if (HasFatalFailure()) return;
        }
        // Too small a terminal shows a notice in plain text, whatever set it was in;
        // the screen comes back whole when it is big enough again.
        w.setsize(rows - 1, termcols);
        // The model must change size along with the writer, or addresses would be judged against
        // the old one.
        t.resize(rows - 1, termcols);
        w.frame(mem_.data(), g);
        ASSERT_TRUE(t.feed(w.output())) << t.error();
        w.output().clear();
        const std::string notice = "Please enlarge the terminal to 80 x " + std::to_string(rows);
        std::u32string shown;
        // The notice is read from the top left. It has 38 characters for 25 rows, so it fits into
        // one row of 80 columns.
        for (size_t k = 0; k < notice.size(); k++) shown += t.at(0, int(k)).glyph;
        ASSERT_EQ(shown, std::u32string(notice.begin(), notice.end()));
        w.setsize(termrows, termcols);
        // Every cell is unknown again, so the check passes only if the writer redraws the page
        // instead of relying on what it drew before the notice.
        t.resize(termrows, termcols);
        check(w, t, g, "after the notice");
        if (HasFatalFailure()) return;
        // Left as the shell wants it: the normal character set and rendition.
        w.leave();
        ASSERT_TRUE(t.feed(w.output())) << t.error();
        w.output().clear();
        // An A in attribute 0x07, changed after leave: the frame has to come out right from the
        // state leave put the terminal in, not from the one before it.
        poke(g, 0, 0, 0x0741);
        check(w, t, g, "after leaving");
    }

    std::string saved_;
    TermCaps caps_;
    std::vector<uint8_t> mem_;
    // Kept between calls of run, which leaves it at the page it switched to.
    int page_ = 437;
};

TEST_P(FrameWriterModel, RandomScreensOnTheWholeTerminal) { run(25, 80, 3, 25, 0, 1); }
// Here the terminal has 5 rows and 10 columns more than the page, so the end of a page row is not
// the edge of the screen. The comparison covers the page's own cells.
TEST_P(FrameWriterModel, RandomScreensOnALargerTerminal) { run(30, 90, 3, 25, 0x1000, 2); }
TEST_P(FrameWriterModel, RandomScreensOfTheMonochromeAdapter) { run(25, 80, 7, 25, 0, 3); }
TEST_P(FrameWriterModel, RandomScreensOfFiftyRows) { run(50, 80, 3, 50, 0, 4); }
TEST_P(FrameWriterModel, RandomScreensSwitchedToAnotherCodePage) {
    for (const int page : {852, 866, 737}) {
        // The last run left the other page here while the next one starts with a new writer, so
        // the expectation goes back to 437 first.
        page_ = 437;
        run(25, 80, 3, 25, 0, uint32_t(page), page);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, FrameWriterModel,
                         testing::Values(Case{"xterm-256color", true}, Case{"xterm-256color", false},
                                         Case{"screen-256color", true}, Case{"screen-256color", false},
                                         Case{"tmux-256color", true}, Case{"tmux-256color", false}, Case{"linux", true},
                                         Case{"linux", false}, Case{"xterm", true}, Case{"xterm", false},
                                         Case{"vt100", true}, Case{"vt100", false}, Case{"xterm-mono", true},
                                         Case{"xterm-mono", false}, Case{"xterm-256color", true, true}),
                         name);

// ---- The glyphs -----------------------------------------------------------------------

class GlyphTable : public testing::Test {
protected:
    void SetUp() override { saved_ = std::setlocale(LC_CTYPE, nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }
    TermCaps caps(const char* term, const char* locale) {
        // ADD_FAILURE rather than ASSERT, as a fatal assertion cannot be used in a function that
        // returns a value; the test goes on and is reported as failed.
        if (!std::setlocale(LC_CTYPE, locale)) ADD_FAILURE() << "no locale " << locale;
        if (terminfo::setup(term, 1) != 1) ADD_FAILURE() << "no terminfo entry for " << term;
        return terminfocaps(false);
    }
    std::string saved_;
};

TEST_F(GlyphTable, InUtf8EachCodeIsItsCodePageGlyph) {
    const std::vector<Glyph> t = glyphtable(caps("xterm-256color", "C.UTF-8"));
    for (int code = 0; code < 256; code++) {
        std::string want;
        pututf8(want, screenglyph(uint8_t(code)));
        EXPECT_EQ(std::string(t[size_t(code)].bytes, t[size_t(code)].size), want) << "code " << code;
        // In UTF-8 no glyph asks for a character set; outside it, 0 marks ASCII and 1 the
        // line-drawing set in the tables below.
        EXPECT_EQ(t[size_t(code)].set, -1) << "code " << code;
    }
}

TEST_F(GlyphTable, OtherCodePagesOutsideUtf8ShowTheirLettersAsTheirBaseLetters) {
    const TermCaps c = caps("xterm", "C");
    struct Want {
        int page;
        uint8_t code;
        char byte;
        int set;
    };
    // Letters outside code page 437 stand in as ASCII; what 437 has too (é, the frames,
    // the blocks, Ω) looks as it does there.
    const Want cases[] = {
        {852, 0x9D, 'L', 0}, {852, 0x88, 'l', 0}, {852, 0xA6, 'Z', 0}, {852, 0x82, 'e', 0}, {852, 0xC4, 'q', 1},
        {852, 0xB5, 'A', 0}, {866, 0x86, 'Z', 0}, {866, 0xEF, 'a', 0}, {866, 0xC9, 'l', 1}, {866, 0xFC, 'N', 0},
        {737, 0x97, 'O', 0}, {737, 0x81, 'B', 0}, {737, 0xE0, 'w', 0}, {737, 0xDB, 'a', 1}, {857, 0x98, 'I', 0},
        {857, 0xD5, '?', 0}, {850, 0x9D, 'O', 0}, {850, 0xF4, 'P', 0},
    };
    for (const Want& k : cases) {
        const std::vector<Glyph> t = glyphtable(c, k.page);
        EXPECT_EQ(std::string(t[k.code].bytes, t[k.code].size), std::string(1, k.byte))
            << k.page << " code " << int(k.code);
        EXPECT_EQ(t[k.code].set, k.set) << k.page << " code " << int(k.code);
    }
    // Beyond the samples, every code of every page must be a single printable byte; a second byte
    // or a control code would put the rest of a row in the wrong columns.
    for (const int page : codepagenumbers) {
        const std::vector<Glyph> t = glyphtable(c, page);
        for (int code = 0; code < 256; code++)
            ASSERT_TRUE(t[size_t(code)].size == 1 && t[size_t(code)].bytes[0] >= 0x20 &&
                        t[size_t(code)].bytes[0] < 0x7F)
                << page << " code " << code;
    }
}

TEST_F(GlyphTable, OutsideUtf8EachCodeIsOneAsciiByte) {
    // Not const, since the second round below takes the line-drawing set away.
    TermCaps c = caps("xterm", "C");
    ASSERT_FALSE(c.utf8);
    struct Want {
        uint8_t code;
        char byte;
        int set;
    };
    // xterm's line-drawing set has no solid block: the shaded one stands in.
    const Want withacs[] = {{'A', 'A', 0},  {' ', ' ', -1}, {0x00, ' ', -1}, {0xFF, ' ', -1}, {0xC4, 'q', 1},
                            {0xCD, 'q', 1}, {0xC9, 'l', 1}, {0xBA, 'x', 1},  {0xCE, 'n', 1},  {0xB1, 'a', 1},
                            {0xDB, 'a', 1}, {0xF8, 'f', 1}, {0x82, 'e', 0},  {0x9A, 'U', 0},  {0x18, '^', 0},
                            {0x01, 'o', 0}, {0xE1, 'B', 0}, {0x7F, '^', 0}};
    const Want withoutacs[] = {{0xC4, '-', 0}, {0xCD, '=', 0}, {0xB3, '|', 0}, {0xC9, '+', 0}, {0xDB, '#', 0}};
    for (const auto& [cases, smacs] :
         {std::pair{std::vector<Want>(std::begin(withacs), std::end(withacs)), true},
          std::pair{std::vector<Want>(std::begin(withoutacs), std::end(withoutacs)), false}}) {
        // The capability is cleared for good, so the round with it has to come first.
        if (!smacs) c.smacs.clear();
        const std::vector<Glyph> t = glyphtable(c);
        for (int code = 0; code < 256; code++) {
            const Glyph& g = t[size_t(code)];
            ASSERT_EQ(g.size, 1) << "code " << code;
            EXPECT_TRUE(g.bytes[0] >= 0x20 && g.bytes[0] < 0x7F) << "code " << code;
        }
        for (const Want& k : cases) {
            EXPECT_EQ(t[k.code].bytes[0], k.byte) << "code " << int(k.code);
            EXPECT_EQ(t[k.code].set, k.set) << "code " << int(k.code);
        }
    }
}

}  // namespace
}  // namespace tesk
