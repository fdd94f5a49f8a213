/*
 * Puts up the pop-ups and returns what was chosen in them, leaving the Editor itself to the
 * caller. A pop-up saves the screen, draws over it and puts it back: ask() does so by hand, the
 * others through a Window, whose destructor restores the screen on whichever return is taken. Both
 * pickers run the same kind of loop, drawing the whole grid from a few local variables, waiting
 * for a key and letting it change those variables, until Enter or Esc ends it.
 */
#include "pickers.h"

#include <cstdio>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/output.h>
#include <tesk/console/window.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>
#include <tesk/pc/textscreen.h>
#include <tesk/text/codepage.h>
#include <tesk/video/video.h>

#include "view.h"

namespace screendesign {

namespace {
namespace key = tesk::key;
}

// save_ is declared before img_ and so already exists when savescreen() is handed its address.
Window::Window(int left, int top, int right, int bottom, uint8_t attr) : img_(tesk::savescreen(&save_)) {
    tesk::conshape(0x20, 0x20);
    tesk::console.attribute = attr;
    tesk::framewindow(left, top, right, bottom);
}

Window::~Window() { tesk::restorescreen(img_, &save_); }

void text(int col, int row, const std::string& s, uint8_t a) {
    // vidputcell takes the row before the column, the reverse of text(). Nothing is clipped here,
    // so s must fit on the row.
    for (size_t i = 0; i < s.size(); i++) tesk::vidputcell(uint8_t(s[i]), row, col + int(i), a, tesk::console.video);
}

int16_t ask(const char* question, const char* const* answers, int count) {
    tesk::ScreenSave save;
    tesk::ScreenImage* img = tesk::savescreen(&save);
    tesk::popstatus("%s", question);
    const int16_t r = tesk::popmenu(26, 13, answers, count);
    tesk::restorescreen(img, &save);
    return r;
}

int pickchar(int start, int codepage) {
    const int left = 22, top = 3;
    Window w(left, top, left + 34, top + 17, 0x07);
    text(left + 10, top, " Code page " + std::to_string(codepage) + " ", 0x07);
    int ch = start;
    for (;;) {
        // Characters stand two columns apart, the cell between them free for a bracket: 65 is on
        // the fifth line, second column, so at row top + 5, column left + 4.
        for (int i = 0; i < 256; i++) {
            const bool cur = i == ch;
            tesk::vidputcell(cur ? '[' : ' ', top + 1 + i / 16, left + 2 + (i % 16) * 2 - 1, 0x07, tesk::console.video);
            tesk::vidputcell(i, top + 1 + i / 16, left + 2 + (i % 16) * 2, cur ? 0x70 : 0x07, tesk::console.video);
        }
        // The closing bracket of the last column lies past the cells the loop above draws, so an
        // old one is blanked here.
        for (int r = 0; r < 16; r++) tesk::vidputcell(' ', top + 1 + r, left + 33, 0x07, tesk::console.video);
        // A second pass, because this cell is also the opening bracket's place for the next
        // character, which would blank it again.
        for (int i = 0; i < 256; i++)
            if (i == ch)
                tesk::vidputcell(']', top + 1 + i / 16, left + 2 + (i % 16) * 2 + 1, 0x07, tesk::console.video);
        char info[40];
        const tesk::CodePage* page = tesk::codepagechars(codepage);
        std::snprintf(info, sizeof info, " %3d %02X U+%04X Enter takes, Esc ", ch, ch,
                      page ? unsigned((*page)[size_t(ch)]) : 0u);
        text(left + 1, top + 17, info, 0x70);
        const tesk::KeyCode k = tesk::getkey(tesk::blanker);
        switch (k) {
        // Adding 255 or 240 goes back one cell or one line without a negative remainder: left from
        // 0 gives 255, up from 5 gives 245.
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

// Returns an int, so that -1 cannot be taken for attribute FF.
int pickattr(const Editor& e, uint8_t start) {
    const int left = 13, top = 4;
    Window w(left, top, left + 53, top + 14, 0x07);
    bool blink = start & 0x80;
    // Row 0 the monochrome attributes, rows 1-8 the backgrounds.
    int r = 0, c = 0;
    if (const int m = monoentry(start); m >= 0) c = m;
    else {
        // Blinking is kept apart in blink; 0x2E, if not in the monochrome palette, starts on row
        // 3, column 14.
        r = 1 + ((start >> 4) & 7);
        c = start & 15;
    }
    for (;;) {
        text(left + 1, top + 1, " Monochrome, as the view shows them:", 0x07);
        for (int i = 0; i < 16; i++) {
            const bool cur = r == 0 && c == i;
            const uint8_t a = i < 10 ? shown(e, tesk::textscreen::monopalette[i]) : 0x07;
            text(left + 2 + i * 3, top + 2, i < 10 ? (cur ? "[A]" : " A ") : "   ", i < 10 ? a : 0x07);
        }
        text(left + 1, top + 3, blink ? " Colours, blinking (B: steady):" : " Colours (B: blinking):", 0x07);
        text(left + 32, top + 3, std::string(19, ' '), 0x07);
        for (int bg = 0; bg < 8; bg++)
            for (int fg = 0; fg < 16; fg++) {
                const uint8_t a = uint8_t((blink ? 0x80 : 0) | bg << 4 | fg);
                const bool cur = r == bg + 1 && c == fg;
                text(left + 2 + fg * 3, top + 4 + bg, cur ? "[A]" : " A ", e.mono ? monolook(a) : a);
            }
        // The monochrome entries carry their own blinking, so B affects only the colour rows: row
        // 3, column 14 with blink on makes 0xAE.
        const uint8_t chosen =
            r == 0 ? tesk::textscreen::monopalette[c] : uint8_t((blink ? 0x80 : 0) | (r - 1) << 4 | c);
        // Appended, not " " + a temporary: GCC 12 at -O3 warns falsely on that.
        std::string info = std::string(" ").append(attrtext(chosen));
        if (monoentry(chosen) < 0) info += " (programs: " + attrtext(programcolour(chosen)).substr(0, 2) + ")";
        text(left + 1, top + 13, padded(info, 52), 0x70);
        const tesk::KeyCode k = tesk::getkey(tesk::blanker);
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
        // Row 0 has ten entries: coming up from column 14 lands on 9, which keeps the index into
        // monopalette within range.
        if (r == 0 && c > 9) c = 9;
    }
}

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
    // The null entry ends the count, and the box takes its height from it, so a new line needs
    // adding only above the null.
    int n = 0;
    while (lines[n]) n++;
    Window w(17, 3, 62, 3 + n, 0x07);
    for (int i = 0; i < n; i++) {
        tesk::congoto(1, i + 1);
        tesk::writestr(lines[i]);
    }
    tesk::timedkey(200);
}

}  // namespace screendesign
