#include "screendesign.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/output.h>
#include <tesk/console/window.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>
#include <tesk/host/picture/picture.h>
#include <tesk/host/picture/psf.h>
#include <tesk/pc/textscreen.h>
#include <tesk/version.h>
#include <tesk/video/video.h>

#include "document.h"
#include "formfile.h"
#include "linejoin.h"

namespace screendesign {

namespace {

using tesk::KeyCode;
namespace key = tesk::key;

constexpr KeyCode f5 = 0x3F00, f6 = 0x4000, f7 = 0x4100, f8 = 0x4200;
constexpr KeyCode ctrlpgup = 0x8400, ctrlpgdn = 0x7600;
constexpr KeyCode ctrln = 14, ctrlo = 15, ctrlp = 16, ctrlr = 18, ctrlu = 21;
constexpr int rows = tesk::designrows, cols = tesk::designcolumns;
constexpr size_t undodepth = 2000;

// What undo puts back: every page's cells and every field.
struct Snapshot {
    std::vector<tesk::ImageBytes> pages;
    std::vector<cardfile::Field> fields;
    long version = 0;
    int page = 0, row = 0, col = 0;  // the cursor comes back with the change
};

struct Block {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool has(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

struct Editor {
    Document doc;
    int page = 0;
    int row = 0, col = 0;
    uint8_t attr = 0x07;
    bool insert = false;
    Stroke line = nostroke;
    bool marking = false;  // arrows stretch the block from the anchor
    bool marked = false;
    int anchorrow = 0, anchorcol = 0;
    bool mono = false;  // the view: the monochrome display's look
    std::vector<Snapshot> undo, redo;
    long version = 0, saved = 0, versions = 0;
    std::string note;  // said once on the status row
};
Editor* E = nullptr;

tesk::ImageBytes& image() { return E->doc.form.pages[size_t(E->page)].image; }
size_t at(int r, int c) { return size_t(r * cols + c) * 2; }
uint8_t& chat(int r, int c) { return image()[at(r, c)]; }
uint8_t& attrat(int r, int c) { return image()[at(r, c) + 1]; }
bool isform() { return E->doc.kind == Kind::form; }
int pagenumber() { return E->page + 1; }

Block block() {
    return {std::min(E->anchorrow, E->row), std::min(E->anchorcol, E->col), std::max(E->anchorrow, E->row),
            std::max(E->anchorcol, E->col)};
}
void unmark() { E->marked = E->marking = false; }

Snapshot snapshot() {
    Snapshot s;
    for (const cardfile::Page& p : E->doc.form.pages) s.pages.push_back(p.image);
    s.fields = E->doc.form.fields;
    s.version = E->version;
    s.page = E->page;
    s.row = E->row;
    s.col = E->col;
    return s;
}

void restore(const Snapshot& s) {
    // A page added since comes off again; one taken away comes back.
    E->doc.form.pages.resize(s.pages.size());
    for (size_t i = 0; i < s.pages.size(); i++) {
        E->doc.form.pages[i].number = int(i) + 1;
        E->doc.form.pages[i].image = s.pages[i];
    }
    E->doc.form.fields = s.fields;
    E->version = s.version;
    E->page = std::min(s.page, int(s.pages.size()) - 1);
    E->row = s.row;
    E->col = s.col;
}

// Called before every change: what undo will put back.
void change() {
    E->undo.push_back(snapshot());
    if (E->undo.size() > undodepth) E->undo.erase(E->undo.begin());
    E->redo.clear();
    E->version = ++E->versions;
}

void undo() {
    if (E->undo.empty()) {
        E->note = "Nothing to undo";
        return;
    }
    E->redo.push_back(snapshot());
    restore(E->undo.back());
    E->undo.pop_back();
}

void redo() {
    if (E->redo.empty()) {
        E->note = "Nothing to redo";
        return;
    }
    E->undo.push_back(snapshot());
    restore(E->redo.back());
    E->redo.pop_back();
}

bool dirty() { return E->version != E->saved; }

// ---- how cells look

const char* const mononames[10] = {
    "normal",           "bright", "reverse",         "blink reverse", "underline",
    "bright underline", "blink",  "blink underline", "blink bright",  "blink bright underline"};
const char* const colournames[16] = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"};

int monoentry(uint8_t a) {
    for (int i = 0; i < 10; i++)
        if (tesk::textscreen::monopalette[i] == a) return i;
    return -1;
}

// The colours the forms library gives the monochrome attributes in colour mode.
uint8_t colourentry(int entry) {
    static constexpr uint8_t start[10] = {0x1F, 0x0E, 0x79, 0xCF, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    if (tesk::console.video->mode == 3) return uint8_t(tesk::console.palette[entry]);
    return start[entry];
}

// How a program reading the image shows an attribute on a colour display: each
// monochrome attribute its palette entry's colour, anything else entry 0's.
uint8_t programcolour(uint8_t a) {
    const int e = monoentry(a);
    return colourentry(e < 0 ? 0 : e);
}

// The monochrome display's look drawn in colours: white, bright, reversed and
// underlined (shown blue, as colour screens show it).
uint8_t monolook(uint8_t a) {
    const uint8_t fg = a & 7, bg = (a >> 4) & 7, bright = a & 8, blink = a & 0x80;
    if (fg == 0 && bg == 7) return uint8_t(0x70 | blink | bright);
    if (fg == 0 && bg == 0) return uint8_t(blink | bright);
    if (fg == 1) return uint8_t(0x01 | bright | blink);
    return uint8_t(0x07 | bright | blink);
}

bool monoadapter() { return tesk::console.video->mode == 7; }

// The view's colour for a stored attribute: the colour view shows the monochrome
// attributes as programs colour them and any other as it is.
uint8_t shown(uint8_t a) {
    if (monoadapter()) return a;
    if (E->mono) return monolook(a);
    return monoentry(a) >= 0 ? programcolour(a) : a;
}

std::string attrtext(uint8_t a) {
    char buf[96];
    const int e = monoentry(a);
    if (e >= 0) std::snprintf(buf, sizeof buf, "%02X %s", a, mononames[e]);
    else
        std::snprintf(buf, sizeof buf, "%02X %s on %s%s", a, colournames[a & 15], colournames[(a >> 4) & 7],
                      a & 0x80 ? " blink" : "");
    return buf;
}

std::string padded(const std::string& s, size_t n) {
    return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

// The field templates cardfile shows in an empty field.
std::string blanktext(const cardfile::Field& f) {
    std::string t(size_t(f.width), ' ');
    const char* tmpl = f.kind == cardfile::Kind::phone                                     ? "(   )    -    "
                       : f.kind == cardfile::Kind::date || f.kind == cardfile::Kind::today ? "  /  /  "
                                                                                           : "";
    for (size_t i = 0; tmpl[i] && i < t.size(); i++) t[i] = tmpl[i];
    return t;
}

const cardfile::Field* fieldat(int page, int r, int c, size_t* index = nullptr) {
    const auto& fs = E->doc.form.fields;
    for (size_t i = 0; i < fs.size(); i++)
        if (fs[i].page == page && fs[i].row == r && c >= fs[i].col && c < fs[i].col + fs[i].width) {
            if (index) *index = i;
            return &fs[i];
        }
    return nullptr;
}

using Cells = std::vector<uint16_t>;  // character in the low byte, attribute in the high
uint16_t cell(uint8_t ch, uint8_t a) { return uint16_t(ch | a << 8); }

// The page exactly as the program shows it: a form as cardfile's search form shows it
// (its fields blank and highlighted, its key line on the last row), an image or a
// design as a forms program shows the image.
Cells programcells(bool mono) {
    Cells out(size_t(rows * cols));
    const bool colour = !mono && !monoadapter();
    auto look = [&](uint8_t a) { return colour ? programcolour(a) : monolook(a); };
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) out[size_t(r * cols + c)] = cell(chat(r, c), look(attrat(r, c)));
    if (!isform()) return out;
    const uint8_t hilite = colour ? colourentry(1) : monolook(tesk::textscreen::bright);
    for (const cardfile::Field& f : E->doc.form.fields) {
        if (f.page != pagenumber()) continue;
        const std::string t = blanktext(f);
        for (int i = 0; i < f.width && f.col + i < cols; i++)
            out[size_t(f.row * cols + f.col + i)] = cell(uint8_t(t[size_t(i)]), hilite);
    }
    // cardfile's first screen, the search form, with its key line.
    const std::string keys =
        padded(" Enter search \xB3 F5 new record \xB3 Tab next field \xB3 F1 help \xB3 F10 keys \xB3 Esc leave ",
               size_t(cols));
    for (int c = 0; c < cols; c++) out[size_t((rows - 1) * cols + c)] = cell(uint8_t(keys[size_t(c)]), look(0x70));
    return out;
}

const char* modename() {
    if (E->marking) return "MARK";
    if (E->line == single) return "LINE \xC4";
    if (E->line == doubled) return "LINE \xCD";
    if (E->marked) return "BLOCK";
    return E->insert ? "INSERT" : "DRAW";
}

void putcells(const Cells& cells) {
    for (int r = 0; r < rows; r++) tesk::vidputcells(cells.data() + r * cols, r, 0, cols, tesk::console.video);
}

void placecursor() {
    tesk::congoto(E->col, E->row);
    tesk::consynccursor();
    if (E->insert) tesk::conshape(0, tesk::console.cursorend);
    else tesk::conshape(tesk::console.cursorstart, tesk::console.cursorend);
}

// The designer's screen: the page in the view's colours, fields highlighted with
// their names, the block shown reversed, and the status row (at the top while the
// cursor is near the bottom).
void draw() {
    Cells out(size_t(rows * cols));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) out[size_t(r * cols + c)] = cell(chat(r, c), shown(attrat(r, c)));
    const uint8_t fieldlook = E->mono || monoadapter() ? 0x70 : 0x2F;
    for (const cardfile::Field& f : E->doc.form.fields) {
        if (f.page != pagenumber()) continue;
        std::string t = f.name;
        if (t.size() < size_t(f.width)) t += std::string(size_t(f.width) - t.size(), '\xFA');
        for (int i = 0; i < f.width && f.col + i < cols; i++)
            out[size_t(f.row * cols + f.col + i)] = cell(uint8_t(t[size_t(i)]), fieldlook);
    }
    if (E->marked || E->marking) {
        const Block b = block();
        for (int r = b.top; r <= b.bottom; r++)
            for (int c = b.left; c <= b.right; c++) {
                uint16_t& x = out[size_t(r * cols + c)];
                const uint8_t a = uint8_t(x >> 8);
                x = cell(uint8_t(x), uint8_t((a & 0x80) | (a & 0x07) << 4 | (a >> 4 & 0x07)));
            }
    }
    char status[160];
    const cardfile::Field* f = fieldat(pagenumber(), E->row, E->col);
    std::string what = E->note.empty() ? (f ? "field " + f->name + " (" + cardfile::kindname(f->kind) + ")"
                                            : "attr " + attrtext(attrat(E->row, E->col)))
                                       : E->note;
    std::string pg =
        isform() ? " p" + std::to_string(pagenumber()) + "/" + std::to_string(E->doc.form.pages.size()) : "";
    std::snprintf(status, sizeof status, " %-7s%s r%02d c%02d \xB3 %s", modename(), pg.c_str(), E->row, E->col,
                  what.c_str());
    std::string tail = std::string(dirty() ? "*" : " ") + " F10 keys ";
    std::string line = padded(status, size_t(cols) - tail.size()) + tail;
    const int srow = E->row >= rows - 3 ? 0 : rows - 1;
    for (int c = 0; c < cols; c++) out[size_t(srow * cols + c)] = cell(uint8_t(line[size_t(c)]), 0x70);
    putcells(out);
    placecursor();
    E->note.clear();
}

// ---- pop-ups

// A menu of answers under a question; returns the answer's index.
int16_t ask(const char* question, const char* const* answers, int count) {
    tesk::ScreenSave save;
    tesk::ScreenImage* img = tesk::savescreen(&save);
    tesk::popstatus("%s", question);
    const int16_t r = tesk::popmenu(26, 13, answers, count);
    tesk::restorescreen(img, &save);
    return r;
}

// A framed window over a saved screen, closed by its destructor.
struct Window {
    tesk::ScreenSave save;
    tesk::ScreenImage* img;
    Window(int left, int top, int right, int bottom, uint8_t attr) {
        img = tesk::savescreen(&save);
        tesk::conshape(0x20, 0x20);
        tesk::console.attribute = attr;
        tesk::framewindow(left, top, right, bottom);
    }
    ~Window() { tesk::restorescreen(img, &save); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

void text(int col, int row, const std::string& s, uint8_t a) {
    for (size_t i = 0; i < s.size(); i++) tesk::vidputcell(uint8_t(s[i]), row, col + int(i), a, tesk::console.video);
}

// Every character of the code page, 16 by 16; the one taken, or -1.
int pickchar(int start) {
    const int left = 22, top = 3;
    Window w(left, top, left + 34, top + 17, 0x07);
    int ch = start;
    for (;;) {
        for (int i = 0; i < 256; i++) {
            const bool cur = i == ch;
            tesk::vidputcell(cur ? '[' : ' ', top + 1 + i / 16, left + 2 + (i % 16) * 2 - 1, 0x07, tesk::console.video);
            tesk::vidputcell(i, top + 1 + i / 16, left + 2 + (i % 16) * 2, cur ? 0x70 : 0x07, tesk::console.video);
        }
        for (int r = 0; r < 16; r++) tesk::vidputcell(' ', top + 1 + r, left + 33, 0x07, tesk::console.video);
        for (int i = 0; i < 256; i++)
            if (i == ch)
                tesk::vidputcell(']', top + 1 + i / 16, left + 2 + (i % 16) * 2 + 1, 0x07, tesk::console.video);
        char info[40];
        std::snprintf(info, sizeof info, " %3d %02X  Enter takes, Esc   ", ch, ch);
        text(left + 1, top + 17, info, 0x70);
        const KeyCode k = tesk::getkey(tesk::blanker);
        switch (k) {
        case key::left: ch = (ch + 255) % 256; break;
        case key::right: ch = (ch + 1) % 256; break;
        case key::up: ch = (ch + 240) % 256; break;
        case key::down: ch = (ch + 16) % 256; break;
        case key::home: ch = ch / 16 * 16; break;
        case key::end: ch = ch / 16 * 16 + 15; break;
        case key::enter: return ch;
        case key::esc: return -1;
        default:
            if (k > 0 && k < 256) ch = k;  // a typed character: straight to it
            else tesk::beep();
        }
    }
}

// The palette: the ten monochrome attributes, then every foreground on every
// background (B adds blinking); the attribute taken, or -1.
int pickattr(uint8_t start) {
    const int left = 13, top = 4;
    Window w(left, top, left + 53, top + 14, 0x07);
    bool blink = start & 0x80;
    // Row 0 the monochrome attributes, rows 1-8 the backgrounds.
    int r = 0, c = 0;
    if (const int e = monoentry(start); e >= 0) c = e;
    else {
        r = 1 + ((start >> 4) & 7);
        c = start & 15;
    }
    for (;;) {
        text(left + 1, top + 1, " Monochrome, as the view shows them:", 0x07);
        for (int i = 0; i < 16; i++) {
            const bool cur = r == 0 && c == i;
            const uint8_t a = i < 10 ? shown(tesk::textscreen::monopalette[i]) : 0x07;
            text(left + 2 + i * 3, top + 2, i < 10 ? (cur ? "[A]" : " A ") : "   ", i < 10 ? a : 0x07);
        }
        text(left + 1, top + 3, blink ? " Colours, blinking (B: steady):" : " Colours (B: blinking):", 0x07);
        text(left + 32, top + 3, std::string(19, ' '), 0x07);
        for (int bg = 0; bg < 8; bg++)
            for (int fg = 0; fg < 16; fg++) {
                const uint8_t a = uint8_t((blink ? 0x80 : 0) | bg << 4 | fg);
                const bool cur = r == bg + 1 && c == fg;
                text(left + 2 + fg * 3, top + 4 + bg, cur ? "[A]" : " A ", E->mono ? monolook(a) : a);
            }
        const uint8_t chosen =
            r == 0 ? tesk::textscreen::monopalette[c] : uint8_t((blink ? 0x80 : 0) | (r - 1) << 4 | c);
        std::string info = " " + attrtext(chosen);
        if (monoentry(chosen) < 0) info += " (programs: " + attrtext(programcolour(chosen)).substr(0, 2) + ")";
        text(left + 1, top + 13, padded(info, 52), 0x70);
        const KeyCode k = tesk::getkey(tesk::blanker);
        switch (k) {
        case key::left: c = r == 0 ? (c + 9) % 10 : (c + 15) % 16; break;
        case key::right: c = r == 0 ? (c + 1) % 10 : (c + 1) % 16; break;
        case key::up: r = (r + 8) % 9; break;
        case key::down: r = (r + 1) % 9; break;
        case 'b':
        case 'B': blink = !blink; break;
        case key::enter: return chosen;
        case key::esc: return -1;
        default: tesk::beep();
        }
        if (r == 0 && c > 9) c = 9;
    }
}

// The keys, in a box over the screen for up to 20 seconds or until a key.
void helpkeys() {
    static const char* const lines[] = {
        "Arrows Home End PgUp PgDn  move the cursor",
        "Typing writes in the current attribute",
        "Ins insert/overtype  Del Backspace delete",
        "F3   line mode: single, double, off",
        "F4   mark a block (or Shift+arrows);",
        "     Enter then: paint, fill, erase, copy,",
        "     move, frame, make a field",
        "F5   palette (paints a marked block)",
        "F6   any character (fills a marked block)",
        "F7   field: new from the block, or edit",
        "F8   list the fields and go to one",
        "F9   the screen as the program shows it",
        "Ctrl-O  colour / monochrome view",
        "Ctrl-U undo, Ctrl-R redo, Ctrl-N page",
        "Ctrl-P picture (PNG)",
        "F2 save  Esc leave (asks first)",
        nullptr,
    };
    int n = 0;
    while (lines[n]) n++;
    Window w(17, 3, 62, 3 + n, 0x07);
    for (int i = 0; i < n; i++) {
        tesk::congoto(1, i + 1);
        tesk::writestr(lines[i]);
    }
    tesk::timedkey(200);
}

// ---- changes

void put(int r, int c, uint8_t ch) {
    chat(r, c) = ch;
    attrat(r, c) = E->attr;
}

void typechar(uint8_t ch) {
    change();
    if (E->insert)
        for (int c = cols - 1; c > E->col; c--) chat(E->row, c) = chat(E->row, c - 1);
    put(E->row, E->col, ch);
    if (E->col < cols - 1) E->col++;
}

// The rest of the row's characters one place left from column c; the row's
// attributes stay where they are painted.
void pullrow(int c) {
    change();
    for (int x = c; x < cols - 1; x++) chat(E->row, x) = chat(E->row, x + 1);
    chat(E->row, cols - 1) = ' ';
}

void erase(const Block& b) {
    for (int r = b.top; r <= b.bottom; r++)
        for (int c = b.left; c <= b.right; c++) put(r, c, ' ');
}

void fill(const Block& b, uint8_t ch) {
    for (int r = b.top; r <= b.bottom; r++)
        for (int c = b.left; c <= b.right; c++) put(r, c, ch);
}

void paint(const Block& b, uint8_t a) {
    for (int r = b.top; r <= b.bottom; r++)
        for (int c = b.left; c <= b.right; c++) attrat(r, c) = a;
}

// A frame drawn on the block's edge, joined to any line it meets.
void frame(const Block& b, Stroke s) {
    if (b.width() < 2 || b.height() < 2) {
        E->note = "A frame needs a block of 2 by 2 at least";
        return;
    }
    change();
    for (int c = b.left; c < b.right; c++) {
        drawstep(image(), b.top, c, right, s, E->attr);
        drawstep(image(), b.bottom, c, right, s, E->attr);
    }
    for (int r = b.top; r < b.bottom; r++) {
        drawstep(image(), r, b.left, down, s, E->attr);
        drawstep(image(), r, b.right, down, s, E->attr);
    }
}

// Moves the cursor by an arrow; in line mode draws as it goes, unless marking.
void arrow(KeyCode k, bool marking) {
    const Direction d = k == key::up ? up : k == key::down ? down : k == key::left ? left : right;
    const int r = E->row + (d == up ? -1 : d == down ? 1 : 0), c = E->col + (d == left ? -1 : d == right ? 1 : 0);
    if (r < 0 || r >= rows || c < 0 || c >= cols) return;
    if (E->line != nostroke && !marking) {
        change();
        drawstep(image(), E->row, E->col, d, E->line, E->attr);
    }
    E->row = r;
    E->col = c;
}

// The block's cells lifted, then put down where the cursor takes them, shown there
// as they go; fields wholly inside go along when moved. Returns with the block
// marked at its new place.
void copyblock(bool move) {
    const Block from = block();
    std::vector<uint8_t> cells;
    for (int r = from.top; r <= from.bottom; r++)
        for (int c = from.left; c <= from.right; c++) {
            cells.push_back(chat(r, c));
            cells.push_back(attrat(r, c));
        }
    auto place = [&](int top, int left) {
        if (move) {
            for (int r = from.top; r <= from.bottom; r++)
                for (int c = from.left; c <= from.right; c++) put(r, c, ' ');
            for (cardfile::Field& f : E->doc.form.fields)
                if (f.page == pagenumber() && from.has(f.row, f.col) && from.has(f.row, f.col + f.width - 1)) {
                    f.row += top - from.top;
                    f.col += left - from.left;
                }
        }
        size_t i = 0;
        for (int r = 0; r < from.height(); r++)
            for (int c = 0; c < from.width(); c++) {
                chat(top + r, left + c) = cells[i++];
                attrat(top + r, left + c) = cells[i++];
            }
    };
    E->row = from.top;
    E->col = from.left;
    const std::string note = move ? "Move: the arrows take the block, Enter puts it down, Esc leaves it"
                                  : "Copy: the arrows take the copy, Enter puts it down, Esc leaves it";
    for (;;) {
        E->anchorrow = E->row + from.height() - 1;
        E->anchorcol = E->col + from.width() - 1;
        E->marked = true;
        // Shown where it would go, then taken back until Enter.
        const tesk::ImageBytes was = image();
        const std::vector<cardfile::Field> fields = E->doc.form.fields;
        place(E->row, E->col);
        E->note = note;
        draw();
        image() = was;
        E->doc.form.fields = fields;
        const KeyCode k = tesk::getkey(tesk::blanker);
        if (k == key::esc) {
            unmark();
            return;
        }
        if (k == key::enter) break;
        int r = E->row, c = E->col;
        if (k == key::up) r--;
        else if (k == key::down) r++;
        else if (k == key::left) c--;
        else if (k == key::right) c++;
        else continue;
        if (r >= 0 && c >= 0 && r + from.height() <= rows && c + from.width() <= cols) {
            E->row = r;
            E->col = c;
        }
    }
    change();
    place(E->row, E->col);
}

// ---- fields

int16_t namefilter(int16_t ch, int16_t) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == ' ') return ch;
    if (ch >= 'A' && ch <= 'Z') return int16_t(ch - 'A' + 'a');
    return 0;
}
int16_t numberonly(int16_t ch, int16_t) { return (ch >= '0' && ch <= '9') || ch == ' ' ? ch : 0; }

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The kind from a bar menu of the form file's kinds; false when none was taken.
bool pickkind(cardfile::Kind& k) {
    static const cardfile::Kind kinds[] = {cardfile::Kind::text,    cardfile::Kind::upper, cardfile::Kind::digits,
                                           cardfile::Kind::phone,   cardfile::Kind::date,  cardfile::Kind::money,
                                           cardfile::Kind::state,   cardfile::Kind::yesno, cardfile::Kind::today,
                                           cardfile::Kind::computed};
    const char* names[10];
    for (int i = 0; i < 10; i++) names[i] = cardfile::kindname(kinds[i]);
    const int16_t i = tesk::popmenu(60, 3, names, 10);
    if (i < 0) return false;
    k = kinds[i];
    return true;
}

// The field's name and settings through a small form over the screen; false when the
// designer dropped it. The form file's own checks decide what is accepted.
bool fieldform(cardfile::Field& f, size_t index, bool withkind) {
    if (withkind && !pickkind(f.kind)) return false;
    // Kinds of a fixed width take it.
    if (f.kind == cardfile::Kind::phone) f.width = 14;
    if (f.kind == cardfile::Kind::date || f.kind == cardfile::Kind::today) f.width = 8;
    if (f.kind == cardfile::Kind::state) f.width = 2;
    if (f.kind == cardfile::Kind::yesno) f.width = 1;
    if (f.col + f.width > cols) f.width = cols - f.col;
    std::string terms;
    for (size_t i = 0; i < f.terms.size(); i++)
        terms += (i == 0 ? "" : f.terms[i].minus ? " - " : " + ") + f.terms[i].field;
    struct Line {
        const char* label;
        int width;
        std::string value;
        tesk::CharFilter filter;
    };
    char num[8];
    std::snprintf(num, sizeof num, "%d", f.width);
    Line lines[] = {
        {"Name", 30, f.name, namefilter},
        {"Width", 3, num, numberonly},
        {"Wide (scrolled, Y/N)", 1, f.wide ? "Y" : "N", tesk::yesnofilter},
        {"Searched (Y/N)", 1, f.search ? "Y" : "N", tesk::yesnofilter},
        {"Initial value", 30, f.initial, tesk::printfilter},
        {"Help (F1)", 30, f.help, tesk::printfilter},
        {"From (a + b - c)", 30, terms, tesk::printfilter},
    };
    constexpr int n = 7;
    const int left = 10, top = 6;
    Window w(left, top, left + 56, top + n + 2, 0x07);
    char title[80];
    std::snprintf(title, sizeof title, "A %s field: Enter next, PgDn keeps it, Esc drops it",
                  cardfile::kindname(f.kind));
    tesk::printat(1, 0, "%s", title);
    // What was typed stays when the cursor leaves a line by any key.
    tesk::editkeepsonleave(true);
    struct Off {
        ~Off() { tesk::editkeepsonleave(false); }
    } off;
    std::vector<std::vector<char>> bufs;
    for (const Line& l : lines) {
        std::vector<char> b(size_t(l.width) + 1, ' ');
        std::memcpy(b.data(), l.value.data(), std::min(l.value.size(), size_t(l.width)));
        b[size_t(l.width)] = 0;
        bufs.push_back(b);
    }
    for (int cur = 0;;) {
        for (int i = 0; i < n; i++) {
            tesk::printat(1, i + 2, "%-21s", lines[i].label);
            tesk::hilitefield(bufs[size_t(i)].data(), 23, int16_t(i + 2), int16_t(lines[i].width));
        }
        const KeyCode k = tesk::editfield(bufs[size_t(cur)].data(), 23, int16_t(cur + 2), int16_t(lines[cur].width), 0,
                                          lines[cur].filter, nullptr);
        if (k == key::esc) return false;
        if (k == key::up || k == key::backtab) {
            cur = (cur + n - 1) % n;
            continue;
        }
        if (k != key::pgdn && !(k == key::enter && cur == n - 1)) {
            cur = (cur + 1) % n;
            continue;
        }
        cardfile::Field g = f;
        auto val = [&](int i) { return trimmed(std::string(bufs[size_t(i)].data(), size_t(lines[i].width))); };
        g.name = val(0);
        g.width = std::atoi(val(1).c_str());
        g.wide = val(2) == "Y";
        g.search = val(3) == "Y";
        g.initial = val(4);
        g.help = val(5);
        g.terms.clear();
        bool minus = false;
        std::string word;
        const std::string from = val(6) + " ";
        for (char ch : from) {
            if (ch == ' ' || ch == '+' || ch == '-') {
                if (!word.empty()) g.terms.push_back({minus, word});
                word.clear();
                if (ch != ' ') minus = ch == '-';
            } else word += ch;
        }
        // Checked as cardfile will check it, among the other fields.
        Document trial = E->doc;
        if (index < trial.form.fields.size()) trial.form.fields[index] = g;
        else trial.form.fields.push_back(g);
        if (const std::string bad = checkform(trial); !bad.empty()) {
            tesk::popmessage("%s", bad.substr(0, bad.find('\n')).c_str());
            continue;
        }
        f = g;
        return true;
    }
}

void newfield() {
    const Block b = block();
    if (b.height() != 1) {
        E->note = "A field is a run of cells on one row";
        return;
    }
    if (static_cast<int>(E->doc.form.fields.size()) >= cardfile::maxfields) {
        E->note = "A form has 100 fields at most";
        return;
    }
    cardfile::Field f;
    f.page = pagenumber();
    f.row = b.top;
    f.col = b.left;
    f.width = b.width();
    unmark();
    if (!fieldform(f, E->doc.form.fields.size(), true)) return;
    change();
    E->doc.form.fields.push_back(f);
    E->row = f.row;
    E->col = f.col;
}

// Moves or resizes field i with the arrows; its settings stay.
void placefield(size_t i, bool resize) {
    cardfile::Field f = E->doc.form.fields[i];
    const cardfile::Field was = f;
    for (;;) {
        E->doc.form.fields[i] = f;
        E->row = f.row;
        E->col = f.col;
        E->note =
            resize ? "Resize: Left and Right, Enter keeps, Esc leaves it" : "Move: arrows, Enter keeps, Esc leaves it";
        draw();
        const KeyCode k = tesk::getkey(tesk::blanker);
        if (k == key::esc) {
            E->doc.form.fields[i] = was;
            return;
        }
        if (k == key::enter) break;
        cardfile::Field g = f;
        if (resize) {
            if (k == key::left && g.width > 1) g.width--;
            if (k == key::right && g.col + g.width < cols) g.width++;
        } else {
            if (k == key::up && g.row > 0) g.row--;
            if (k == key::down && g.row < rows - 1) g.row++;
            if (k == key::left && g.col > 0) g.col--;
            if (k == key::right && g.col + g.width < cols) g.col++;
        }
        f = g;
    }
    E->doc.form.fields[i] = was;
    Document trial = E->doc;
    trial.form.fields[i] = f;
    if (const std::string bad = checkform(trial); !bad.empty()) {
        tesk::popmessage("%s", bad.substr(0, bad.find('\n')).c_str());
        return;
    }
    change();
    E->doc.form.fields[i] = f;
}

void fieldkey() {
    if (!isform()) {
        E->note = "Fields belong to cardfile forms (a FILE.form)";
        return;
    }
    size_t i = 0;
    if (!E->marked && fieldat(pagenumber(), E->row, E->col, &i)) {
        static const char* const items[] = {"Settings", "Kind and settings", "Move", "Resize", "Delete"};
        const int16_t r = tesk::popmenu(30, 3, items, 5);
        if (r == 0 || r == 1) {
            cardfile::Field f = E->doc.form.fields[i];
            if (fieldform(f, i, r == 1)) {
                change();
                E->doc.form.fields[i] = f;
            }
        } else if (r == 2 || r == 3) placefield(i, r == 3);
        else if (r == 4) {
            change();
            E->doc.form.fields.erase(E->doc.form.fields.begin() + long(i));
        }
        return;
    }
    if (!E->marked) {
        // Start marking the run; F7 again makes it a field.
        E->marking = true;
        E->anchorrow = E->row;
        E->anchorcol = E->col;
        E->note = "Mark the field's cells with the arrows, then F7";
        return;
    }
    newfield();
}

void listfields() {
    const auto& fs = E->doc.form.fields;
    if (fs.empty()) {
        E->note = "No fields yet: F7 marks one";
        return;
    }
    std::vector<std::string> texts;
    for (const cardfile::Field& f : fs) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%-20.20s p%d r%02d c%02d w%-2d %s", f.name.c_str(), f.page, f.row, f.col,
                      f.width, cardfile::kindname(f.kind));
        texts.emplace_back(buf);
    }
    // A screenful at a time; the last item of a full one goes on to the rest.
    constexpr size_t screenful = 20;
    static const char* const more = "More fields ...";
    for (size_t from = 0;;) {
        std::vector<const char*> items;
        const size_t n = std::min(screenful, texts.size() - from);
        items.reserve(n + 1);
        for (size_t k = 0; k < n; k++) items.push_back(texts[from + k].c_str());
        if (texts.size() > screenful) items.push_back(more);
        const int16_t r = tesk::popmenu(20, 1, items.data(), int(items.size()));
        if (r < 0) return;
        if (size_t(r) == n) {
            from = from + n < texts.size() ? from + n : 0;
            continue;
        }
        const cardfile::Field& f = fs[from + size_t(r)];
        unmark();
        E->page = f.page - 1;
        E->row = f.row;
        E->col = f.col;
        return;
    }
}

void otherpage() {
    if (!isform()) {
        E->note = "A design or an image has one page";
        return;
    }
    unmark();
    if (E->doc.form.pages.size() == 1) {
        static const char* const answers[] = {"Add page 2", "Stay on page 1"};
        if (ask("This form has one page.", answers, 2) != 0) return;
        change();
        cardfile::Page p = E->doc.form.pages[0];
        p.number = 2;
        p.designfile.clear();
        for (size_t i = 0; i < p.image.size(); i += 2) {
            p.image[i] = ' ';
            p.image[i + 1] = 0x07;
        }
        E->doc.form.pages.push_back(p);
    }
    E->page = 1 - E->page;
}

void blockmenu() {
    static const char* const items[] = {
        "Paint (palette)",    "Fill with a character", "Erase",           "Copy",  "Move",
        "Frame, single line", "Frame, double line",    "Make it a field", "Unmark"};
    const int16_t r = tesk::popmenu(56, 2, items, 9);
    const Block b = block();
    switch (r) {
    case 0:
        if (const int a = pickattr(E->attr); a >= 0) {
            E->attr = uint8_t(a);
            change();
            paint(b, E->attr);
        }
        break;
    case 1:
        if (const int ch = pickchar(chat(E->row, E->col)); ch >= 0) {
            change();
            fill(b, uint8_t(ch));
        }
        break;
    case 2:
        change();
        erase(b);
        break;
    case 3: copyblock(false); return;
    case 4: copyblock(true); return;
    case 5: frame(b, single); break;
    case 6: frame(b, doubled); break;
    case 7: fieldkey(); return;
    default: break;
    }
    unmark();
}

// ---- saving, pictures, leaving

bool save() {
    std::string why;
    if (!savedocument(E->doc, why)) {
        tesk::popmessage("%s", why.substr(0, 127).c_str());
        return false;
    }
    E->saved = E->version;
    E->note = "Saved " + E->doc.path;
    return true;
}

void picture() {
    std::string out = E->doc.path;
    const size_t slash = out.rfind('/'), dot = out.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) out.resize(dot);
    if (isform()) out += "-" + std::to_string(pagenumber());
    out += ".png";
    tesk::Screen s;
    const Cells c = programcells(E->mono);
    s.cells.assign(c.begin(), c.end());
    s.mono = E->mono || monoadapter();
    if (s.mono)  // the monochrome display draws the attributes themselves
        for (int r = 0; r < rows; r++)
            for (int x = 0; x < cols; x++) s.cells[size_t(r * cols + x)] = cell(chat(r, x), attrat(r, x));
    try {
        tesk::writepng(tesk::render(s, tesk::consolefont()), out);
        E->note = "Picture " + out;
    } catch (const std::exception& e) {
        tesk::popmessage("No picture: %.100s", e.what());
    }
}

// Whether to leave: asks first when there are unsaved changes.
bool leave() {
    if (!dirty()) return true;
    static const char* const answers[] = {"Save and leave", "Leave without saving", "Go on designing"};
    const int16_t r = ask("The design has changes not saved.", answers, 3);
    if (r == 0) return save();
    return r == 1;
}

void preview() {
    putcells(programcells(E->mono));
    tesk::conshape(0x20, 0x20);
    tesk::getkey(tesk::blanker);
}

bool shifted() { return (tesk::shiftstate() & 3) != 0; }

int program() {
    tesk::coninit(0);
    tesk::conclear();
    for (;;) {
        draw();
        const KeyCode k = tesk::getkey(tesk::blanker);
        const bool arrowkey = k == key::up || k == key::down || k == key::left || k == key::right;
        const bool shift = arrowkey && shifted();
        if (shift && !E->marking) {
            if (!E->marked) {
                E->anchorrow = E->row;
                E->anchorcol = E->col;
            }
            E->marked = true;
        } else if (arrowkey && !E->marking && E->marked) {
            unmark();
        }
        switch (k) {
        case key::up:
        case key::down:
        case key::left:
        case key::right: arrow(k, E->marking || shift); break;
        case key::home: E->col = 0; break;
        case key::end: {
            int c = cols - 1;
            while (c > 0 && chat(E->row, c) == ' ') c--;
            E->col = chat(E->row, c) == ' ' ? 0 : std::min(c + 1, cols - 1);
            break;
        }
        case key::pgup: E->row = 0; break;
        case key::pgdn: E->row = rows - 1; break;
        case key::ins: E->insert = !E->insert; break;
        case key::del:
            if (E->marked) {
                change();
                erase(block());
                unmark();
            } else pullrow(E->col);
            break;
        case key::backspace:
            if (E->col > 0) {
                E->col--;
                pullrow(E->col);
            }
            break;
        case key::tab: E->col = std::min(cols - 1, (E->col / 8 + 1) * 8); break;
        case key::enter:
            if (E->marked || E->marking) {
                E->marking = false;
                E->marked = true;
                blockmenu();
            } else {
                E->col = 0;
                if (E->row < rows - 1) E->row++;
            }
            break;
        case key::f2: save(); break;
        case key::f3: E->line = E->line == nostroke ? single : E->line == single ? doubled : nostroke; break;
        case key::f4:
            if (E->marking) {
                E->marking = false;
                E->marked = true;
            } else {
                E->marking = true;
                E->marked = false;
                E->anchorrow = E->row;
                E->anchorcol = E->col;
            }
            break;
        case f5:
            if (const int a = pickattr(E->attr); a >= 0) {
                E->attr = uint8_t(a);
                if (E->marked || E->marking) {
                    change();
                    paint(block(), E->attr);
                    unmark();
                }
            }
            break;
        case f6:
            if (const int ch = pickchar(chat(E->row, E->col)); ch >= 0) {
                if (E->marked || E->marking) {
                    change();
                    fill(block(), uint8_t(ch));
                    unmark();
                } else typechar(uint8_t(ch));
            }
            break;
        case f7:
            if (E->marking) {
                E->marking = false;
                E->marked = true;
            }
            fieldkey();
            break;
        case f8:
            if (isform()) listfields();
            else E->note = "Fields belong to cardfile forms (a FILE.form)";
            break;
        case key::f9: preview(); break;
        case key::f10:
        case key::shiftf1: helpkeys(); break;
        case ctrlo:
            E->mono = !E->mono;
            E->note = E->mono ? "Monochrome view" : "Colour view";
            break;
        case ctrlu: undo(); break;
        case ctrlr: redo(); break;
        case ctrln:
        case ctrlpgup:
        case ctrlpgdn: otherpage(); break;
        case ctrlp: picture(); break;
        case key::esc:
            if (E->marked || E->marking) unmark();
            else if (E->line != nostroke) E->line = nostroke;
            else if (leave()) {
                tesk::conclose();
                return 0;
            }
            break;
        default:
            if (k >= 32 && k < 256) {
                unmark();
                typechar(uint8_t(k));
            } else tesk::beep();
        }
    }
}

const char usage[] =
    "usage: screendesign [--page N] FILE   design a screen: FILE a screen design, a 4000-byte\n"
    "                                      screen image or a cardfile form (FILE.form), made\n"
    "                                      when it does not exist; --page 2 opens a form's page 2\n"
    "       screendesign --help | --version\n"
    "F10 in the program lists its keys; docs/screendesign.md tells the rest.\n";

}  // namespace

int screendesignmain(int argc, char** argv, const Runner& runner, bool takesrest) {
    const std::string me = "screendesign";
    std::string path;
    int page = 1;
    int i = 1;
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    for (; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        }
        if (a == "--version") {
            std::cout << me << " " << TESK_VERSION << "\n";
            return 0;
        }
        if (a == "--page") {
            if (i + 1 >= argc || (std::strcmp(argv[i + 1], "1") != 0 && std::strcmp(argv[i + 1], "2") != 0)) {
                std::cerr << me << ": --page takes 1 or 2\n" << usage;
                return 2;
            }
            page = argv[++i][0] - '0';
        } else if (a == "--") {
            i++;
            if (i < argc) path = argv[i++];
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << me << ": unknown option " << a << "\n" << usage;
            return 2;
        } else {
            path = a;
            i++;
            break;
        }
    }
    if (path.empty()) {
        std::cerr << me << ": no file named\n" << usage;
        return 2;
    }
    if (i < argc && !takesrest) {
        std::cerr << me << ": unexpected " << argv[i] << " after the file\n" << usage;
        return 2;
    }
    Editor editor;
    std::string error;
    if (!opendocument(path, editor.doc, error)) {
        std::cerr << me << ": " << error << "\n";
        return 1;
    }
    if (page > int(editor.doc.form.pages.size())) {
        std::cerr << me << ": " << path << " has no page " << page << "\n";
        return 1;
    }
    editor.page = page - 1;
    E = &editor;
    std::vector<char*> args{argv[0]};
    for (; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    const int status = runner(program, int(args.size() - 1), args.data());
    E = nullptr;
    return status;
}

}  // namespace screendesign
