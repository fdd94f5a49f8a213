// Pop-ups on a headless machine: scripted runs, screens read back from dumps, and a
// snapshot of the screen and the console state to compare before and after.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <tesk/console/console.h>
#include <tesk/host/base/dump.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/text/cp437.h>
#include "tests/console/fixture.h"

namespace tesk {

class PopupTest : public ConsoleTest {
protected:
    void SetUp() override { conrestart(); }

    template <class F>
    Transcript play(Script s, F f, StartState start = machine()) {
        conrestart();
        s.start = std::move(start);
        HeadlessHost host{s};
        host_ = &host;
        Transcript t = host.runwith(f);
        host_ = nullptr;
        return t;
    }
    // Virtual seconds since the run began; inside play only.
    double now() const { return double(host_->elapsed()) / 1e6; }
    HeadlessHost* host_ = nullptr;

    // The 2000 cells of an 80 x 25 dump.
    static Cells fromdump(const std::string& dump) {
        std::istringstream in(dump);
        std::string line;
        std::getline(in, line);  // the header
        Cells cells(2000);
        for (size_t r = 0; r < 25; r++) {
            std::getline(in, line);
            size_t at = 0;
            for (size_t c = 0; c < 80; c++) cells[r * 80 + c] = uint16_t(fromunicode(getutf8(line, at)));
        }
        for (size_t r = 0; r < 25; r++) {
            std::getline(in, line);
            for (size_t c = 0; c < 80; c++)
                cells[r * 80 + c] |= uint16_t(std::stoi(line.substr(c * 2, 2), nullptr, 16) << 8);
        }
        return cells;
    }
    static std::string header(const std::string& dump) { return dump.substr(0, dump.find('\n')); }

    // The characters of row r, columns from to to inclusive.
    static std::string text(const Cells& cells, int r, int from, int to) {
        std::string s;
        for (int c = from; c <= to; c++) s += char(cells[size_t(r * 80 + c)] & 0xFF);
        return s;
    }
    static int attr(const Cells& cells, int r, int c) { return cells[size_t(r * 80 + c)] >> 8; }

    // A framed window over cells: the cleared rectangle, then the frame.
    struct Rect {
        int left, top, right, bottom;
    };
    static void framed(Cells& cells, Rect cleared, Rect frame, int fill, int frameattr) {
        auto put = [&](int r, int c, int ch, int a) { cells[size_t(r * 80 + c)] = uint16_t(a << 8 | ch); };
        for (int r = cleared.top; r <= cleared.bottom; r++)
            for (int c = cleared.left; c <= cleared.right; c++) put(r, c, ' ', fill);
        for (int c = frame.left + 1; c < frame.right; c++) {
            put(frame.top, c, 205, frameattr);
            put(frame.bottom, c, 205, frameattr);
        }
        for (int r = frame.top + 1; r < frame.bottom; r++) {
            put(r, frame.left, 186, frameattr);
            put(r, frame.right, 186, frameattr);
        }
        put(frame.top, frame.left, 201, frameattr);
        put(frame.top, frame.right, 187, frameattr);
        put(frame.bottom, frame.left, 200, frameattr);
        put(frame.bottom, frame.right, 188, frameattr);
    }

    // Everything a pop-up must leave as it found it; screen false leaves the screen
    // and the window fill index out, for the status box.
    static std::string snapshot(bool screen = true) {
        std::ostringstream o;
        const ConsoleState& c = console;
        o << "attribute " << c.attribute << " cursor " << c.row << "," << c.column << " viewport " << c.viewport.left
          << "," << c.viewport.top << "," << c.viewport.right << "," << c.viewport.bottom << " tracking " << c.tracking
          << " started " << c.started << " shape " << c.cursorstart << "-" << c.cursorend << " mode "
          << int(c.video->mode) << " hardware " << hardcursor() << " heap " << heapblocks() << "/" << heapinuse()
          << " palette";
        for (const int16_t p : c.palette) o << " " << p;
        if (screen) o << " fill " << c.windowfill << "\n" << screendump();
        return o.str();
    }

    // A console in use: a viewport, a cursor, an attribute and a hardware cursor of
    // its own, none of them the defaults.
    static void busyconsole() {
        coninit(0);
        consetview(5, 3, 60, 20);
        congoto(7, 4);
        console.attribute = 0x4E;
        conshape(2, 9);
    }
};

}  // namespace tesk
