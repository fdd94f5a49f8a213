// A console on a headless machine: each run resets the machine and the console's
// globals, and the helpers read the screen and the hardware cursor back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk {

using Cells = std::vector<uint16_t>;

// Every cell differs from its neighbours in character and attribute.
inline Cells patternscreen(size_t cells = 2000) {
    Cells s(cells);
    // The attribute is the high byte and the character the low one: cell 0 is 0x0321 and cell 1 is
    // 0x0A22. Characters run from 0x21 to 0x7A, never a space, so no pattern cell can equal a
    // blank one.
    for (size_t i = 0; i < cells; i++) s[i] = uint16_t(((i * 7 + 3) % 256) << 8 | (0x21 + i % 90));
    return s;
}

inline StartState machine(Adapter adapter = Adapter::ega, uint8_t mode = 3) {
    StartState s;
    s.adapter = adapter;
    // A mono adapter gets mode 7 whatever mode was asked for.
    s.mode = adapter == Adapter::mono ? 7 : mode;
    // This fills 25 rows of 80; a test that sets more rows must supply a longer screen.
    s.screen = patternscreen();
    return s;
}

struct HardCursor {
    int row, col, start, end;
    bool operator==(const HardCursor&) const = default;
};

// Lets a failed comparison print the cursor in readable form.
inline std::ostream& operator<<(std::ostream& o, const HardCursor& c) {
    return o << "row " << c.row << " col " << c.col << " shape " << c.start << "-" << c.end;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { conrestart(); }

    // Off, standard output stays off the screen, so a fatal path's screen can be compared.
    bool toconsole = true;

    // Runs f on a new host and returns its transcript. The console's globals outlive a host, so
    // they are reset on each call, not just once per test. The machine is gone on return, so f
    // itself must read the screen and cursor; toconsole must be set before the call.
    template <class F>
    Transcript run(F f, StartState start = machine()) {
        conrestart();
        Script script;
        script.start = std::move(start);
        script.outputisconsole = toconsole;
        HeadlessHost host{script};
        return host.runwith(f);
    }

    // Finds the cell through the current geometry, so it follows the displayed page and its width.
    // With 80 columns, row 1, column 2 is 164 bytes past the page's start.
    static uint16_t cellat(int row, int col) {
        const ScreenGeometry g = screengeometry();
        return peek(g.segment, uint16_t(g.pageoffset + (row * g.columns + col) * 2));
    }
    // Cells come row by row, 80 to a row, so cell (r, c) is at index r * 80 + c.
    static Cells screen(int rows = 25) {
        Cells s;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < 80; c++) s.push_back(cellat(r, c));
        return s;
    }
    static void putcell(int row, int col, uint16_t cell) {
        const ScreenGeometry g = screengeometry();
        poke(g.segment, uint16_t(g.pageoffset + (row * g.columns + col) * 2), cell);
    }
    // Joins the saved bytes, character first and attribute second, into cells comparable with
    // screen(). savedscreen must point to a saved screen.
    static Cells saved() {
        Cells s(2000);
        for (size_t i = 0; i < 2000; i++)
            s[i] = uint16_t(console.savedscreen->cells[2 * i] | console.savedscreen->cells[2 * i + 1] << 8);
        return s;
    }
    static HardCursor hardcursor() {
        const ScreenGeometry g = screengeometry();
        return {g.cursorrow, g.cursorcol, g.cursorstart, g.cursorend};
    }
    static void sethardcursor(int row, int col) {
        // Uses BIOS video function 2 and assigns nothing in console, so the hardware and logical
        // positions can be made to differ.
        Regs r;
        r.ah = 2;
        r.dh = uint8_t(row);
        r.dl = uint8_t(col);
        int86(0x10, r);
    }
    static int bells(const Transcript& t) {
        int n = 0;
        // Counts only a "bell " that begins a transcript line, not the same word inside another
        // entry.
        for (size_t at = 0; (at = t.text.find("bell ", at)) != std::string::npos; at++)
            if (at == 0 || t.text[at - 1] == '\n') n++;
        return n;
    }
    static uint16_t blank(int attr) { return uint16_t(uint8_t(attr) << 8 | 0x20); }
};

}  // namespace tesk
