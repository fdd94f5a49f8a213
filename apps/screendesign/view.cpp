/*
 * Turns the Editor's page into cells, each a character in the low byte and an attribute in the
 * high one, for the screen or a PNG. draw() builds the screen in memory in layers, the page, its
 * fields, the block and the status row, each over the last, and writes it out once. programimage()
 * gives the page as a program holds it and programcells() recolours that; picture() uses one or
 * the other. Attributes are translated on the way out, and the page keeps its own.
 */
#include "view.h"

#include <cstdio>
#include <exception>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/screen.h>
#include <tesk/host/picture/picture.h>
#include <tesk/host/picture/psf.h>
#include <tesk/pc/textscreen.h>
#include <tesk/video/video.h>

#include "form.h"

namespace screendesign {

namespace {

// In the order of tesk::textscreen::monopalette, since attrtext() takes its index from there.
const char* const mononames[10] = {
    "normal",           "bright", "reverse",         "blink reverse", "underline",
    "bright underline", "blink",  "blink underline", "blink bright",  "blink bright underline"};
const char* const colournames[16] = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"};

// Marking comes first because step() draws no line while marking, even with a line stroke set.
const char* modename(const Editor& e) {
    if (e.marking) return "MARK";
    if (e.line == single) return "LINE \xC4";
    if (e.line == doubled) return "LINE \xCD";
    if (e.marked) return "BLOCK";
    return e.insert ? "INSERT" : "DRAW";
}

void placecursor(const Editor& e) {
    tesk::congoto(e.col, e.row);
    tesk::consynccursor();
    // The cursor's shape starts at 0 in insert mode, which lets the shape tell the mode.
    if (e.insert) tesk::conshape(0, tesk::console.cursorend);
    else tesk::conshape(tesk::console.cursorstart, tesk::console.cursorend);
}

}  // namespace

int monoentry(uint8_t a) {
    for (int i = 0; i < 10; i++)
        if (tesk::textscreen::monopalette[i] == a) return i;
    return -1;
}

// The toolkit recolours the images it reads in colour mode 3 alone.
uint8_t programcolour(uint8_t a) { return tesk::console.video->mode == 3 ? tesk::recolour(a) : a; }

// White, bright, reversed and underlined (shown blue, as colour screens show it).
uint8_t monolook(uint8_t a) {
    // Apart from black on grey and black on black, the background is dropped: 0x70 stays reversed,
    // 0x1E becomes 0x0F.
    const uint8_t fg = a & 7, bg = (a >> 4) & 7, bright = a & 8, blink = a & 0x80;
    if (fg == 0 && bg == 7) return uint8_t(0x70 | blink | bright);
    if (fg == 0 && bg == 0) return uint8_t(blink | bright);
    if (fg == 1) return uint8_t(0x01 | bright | blink);
    return uint8_t(0x07 | bright | blink);
}

bool monoadapter() { return tesk::console.video->mode == 7; }

// The colour view shows the monochrome attributes as programs colour them and any
// other as it is.
uint8_t shown(const Editor& e, uint8_t a) {
    // The order matters: on a monochrome adapter nothing is translated, whichever view is chosen.
    if (monoadapter()) return a;
    if (e.mono) return monolook(a);
    return monoentry(a) >= 0 ? programcolour(a) : a;
}

std::string attrtext(uint8_t a) {
    char buf[96];
    // 0x9E, if the palette lacks it, reads "9E yellow on blue blink": bit 7 is blinking, which
    // leaves three bits for the background.
    const int e = monoentry(a);
    if (e >= 0) std::snprintf(buf, sizeof buf, "%02X %s", a, mononames[e]);
    else
        std::snprintf(buf, sizeof buf, "%02X %s on %s%s", a, colournames[a & 15], colournames[(a >> 4) & 7],
                      a & 0x80 ? " blink" : "");
    return buf;
}

std::string padded(const std::string& s, size_t n) {
    // Cuts as well as fills, so the result is exactly n characters; draw() relies on that to index
    // its status row.
    return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

// A form as cardfile's search form shows it (its fields empty and bright, its key line
// on the last row), an image or a design as a forms program shows the image.
Cells programimage(const Editor& e) {
    const tesk::ScreenImage screen =
        isform(e) ? cardfile::emptypage(e.doc.form, size_t(e.page), cardfile::Screen::search) : image(e);
    Cells out(size_t(rows * cols));
    for (size_t i = 0; i < out.size(); i++) out[i] = cell(screen[2 * i], screen[2 * i + 1]);
    return out;
}

Cells programcells(const Editor& e, bool mono) {
    Cells out = programimage(e);
    const bool colour = !mono && !monoadapter();
    for (uint16_t& x : out) {
        const uint8_t a = uint8_t(x >> 8);
        x = cell(uint8_t(x), colour ? programcolour(a) : monolook(a));
    }
    return out;
}

void putcells(const Cells& cells) {
    for (int r = 0; r < rows; r++) tesk::vidputcells(cells.data() + r * cols, r, 0, cols, tesk::console.video);
}

// The page in the view's colours, fields highlighted with their names, the block shown
// reversed, and the status row (at the top while the cursor is near the bottom).
void draw(Editor& e) {
    Cells out(size_t(rows * cols));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) out[size_t(r * cols + c)] = cell(charat(e, r, c), shown(e, attrat(e, r, c)));
    const uint8_t fieldlook = e.mono || monoadapter() ? 0x70 : 0x2F;
    for (const cardfile::Field& f : e.doc.form.fields) {
        if (f.page != pagenumber(e)) continue;
        std::string t = f.name;
        // A field NAME of width 8 shows as NAME and four dots; a longer name is cut by the loop's
        // width.
        if (t.size() < size_t(f.width)) t += std::string(size_t(f.width) - t.size(), '\xFA');
        for (int i = 0; i < f.width && f.col + i < cols; i++)
            out[size_t(f.row * cols + f.col + i)] = cell(uint8_t(t[size_t(i)]), fieldlook);
    }
    if (e.marked || e.marking) {
        const Block b = block(e);
        for (int r = b.top; r <= b.bottom; r++)
            for (int c = b.left; c <= b.right; c++) {
                uint16_t& x = out[size_t(r * cols + c)];
                const uint8_t a = uint8_t(x >> 8);
                // Foreground and background change places, brightness is lost and blinking kept:
                // 0x1E becomes 0x61.
                x = cell(uint8_t(x), uint8_t((a & 0x80) | (a & 0x07) << 4 | (a >> 4 & 0x07)));
            }
    }
    char status[160];
    const cardfile::Field* f = fieldat(e, pagenumber(e), e.row, e.col);
    std::string what = e.note.empty() ? (f ? "field " + f->name + " (" + cardfile::kindname(f->kind) + ")"
                                           : "attr " + attrtext(attrat(e, e.row, e.col)))
                                      : e.note;
    std::string pg =
        isform(e) ? " p" + std::to_string(pagenumber(e)) + "/" + std::to_string(e.doc.form.pages.size()) : "";
    std::snprintf(status, sizeof status, " %-7s%s r%02d c%02d \xB3 %s", modename(e), pg.c_str(), e.row, e.col,
                  what.c_str());
    // The tail is kept whole and the status cut to what remains, so a long note cannot push out
    // the change mark.
    std::string tail = std::string(dirty(e) ? "*" : " ") + " F10 keys ";
    std::string line = padded(status, size_t(cols) - tail.size()) + tail;
    const int srow = e.row >= rows - 3 ? 0 : rows - 1;
    for (int c = 0; c < cols; c++) out[size_t(srow * cols + c)] = cell(uint8_t(line[size_t(c)]), 0x70);
    putcells(out);
    placecursor(e);
    e.note.clear();
}

void picture(Editor& e) {
    std::string out = e.doc.path;
    const size_t slash = out.rfind('/'), dot = out.rfind('.');
    // A dot in a directory's name, or one that starts the file's name after a slash, is no
    // extension: work/order.form gives work/order, a.b/scr stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) out.resize(dot);
    // Appended, not "-" + a temporary: GCC 12 at -O3 warns falsely on that.
    if (isform(e)) out.append("-").append(std::to_string(pagenumber(e)));
    out += ".png";
    tesk::Screen s;
    s.mono = e.mono || monoadapter();
    // The monochrome display draws the attributes themselves.
    const Cells c = s.mono ? programimage(e) : programcells(e, false);
    s.cells.assign(c.begin(), c.end());
    s.codepage = e.doc.codepage;
    try {
        // Writing comes before the note, so the note appears only when writepng() did not throw; a
        // failure is shown as a message and does not leave this function.
        tesk::writepng(tesk::render(s, tesk::consolefont(s.codepage)), out);
        e.note = "Picture " + out;
    } catch (const std::exception& ex) {
        tesk::popmessage("No picture: %.100s", ex.what());
    }
}

}  // namespace screendesign
