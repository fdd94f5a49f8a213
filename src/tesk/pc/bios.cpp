// The BIOS services: video (interrupt 0x10), the keyboard shift flags (0x16) and the
// mouse driver (0x33), with the teletype output that the DOS console device uses.
#include <tesk/pc/biosdata.h>
#include <tesk/pc/internal/machine.h>

namespace tesk {
namespace machine {

// As the BIOS does: a mode set clears the page (unless AL bit 7 asks it not to),
// homes the cursor and gives the mode's own cursor shape.
void setmode(uint8_t al) {
    const bool keep = al & 0x80;
    uint8_t mode = al & 0x7F;
    const bool mono = state().adapter == Adapter::mono;
    if (mono) mode = 7;
    else if (mode > 3) return;  // not a text mode this adapter offers
    pokeb(bda::segment, bda::mode, mode);
    poke(bda::segment, bda::columns, mode <= 1 ? 40 : 80);
    poke(bda::segment, bda::pagesize, mode <= 1 ? 0x800 : 0x1000);
    poke(bda::segment, bda::pageoffset, 0);
    pokeb(bda::segment, bda::activepage, 0);
    for (uint16_t p = 0; p < 16; p++) pokeb(bda::segment, uint16_t(bda::cursorpos + p), 0);
    pokeb(bda::segment, bda::cursorstart, mono ? 0x0B : 0x06);
    pokeb(bda::segment, bda::cursorend, mono ? 0x0C : 0x07);
    if (state().adapter == Adapter::ega) pokeb(bda::segment, bda::rowsminus1, 24);
    if (!keep) {
        const uint16_t seg = mono ? 0xB000 : 0xB800;
        for (uint32_t off = 0; off < 0x8000; off += 2) poke(seg, uint16_t(off), 0x0720);
    }
    state().drawn = true;
}

void teletype(uint8_t c) {
    const ScreenGeometry g = screengeometry();
    uint8_t row = g.cursorrow, col = g.cursorcol;
    auto cell = [&](uint8_t r, uint8_t k) { return uint16_t(g.pageoffset + (r * g.columns + k) * 2); };
    switch (c) {
    case 7:
        if (state().host) state().host->bell();
        return;
    case 8:
        if (col > 0) col--;
        break;
    case 10: row++; break;
    case 13: col = 0; break;
    default:
        pokeb(g.segment, cell(row, col), c);
        if (++col >= g.columns) {
            col = 0;
            row++;
        }
        break;
    }
    if (row >= g.rows) {
        // Scrolls the page up one line; the new line takes the attribute under the cursor.
        row = uint8_t(g.rows - 1);
        const uint8_t attr = peekb(g.segment, uint16_t(cell(row, col) + 1));
        for (uint8_t r = 0; r + 1 < g.rows; r++)
            for (uint8_t k = 0; k < g.columns; k++)
                poke(g.segment, cell(r, k), peek(g.segment, cell(uint8_t(r + 1), k)));
        for (uint8_t k = 0; k < g.columns; k++) poke(g.segment, cell(row, k), uint16_t(attr << 8 | 0x20));
    }
    pokeb(bda::segment, bda::cursorpos, col);
    pokeb(bda::segment, bda::cursorpos + 1, row);
    state().drawn = true;
}

}  // namespace machine

namespace {

void video(Regs& r) {
    switch (r.ah) {
    case 0x00: machine::setmode(r.al); break;
    case 0x01:
        pokeb(bda::segment, bda::cursorstart, r.ch);
        pokeb(bda::segment, bda::cursorend, r.cl);
        machine::state().drawn = true;
        break;
    case 0x02:
        if (r.bh < 8) {
            pokeb(bda::segment, uint16_t(bda::cursorpos + 2 * r.bh), r.dl);
            pokeb(bda::segment, uint16_t(bda::cursorpos + 2 * r.bh + 1), r.dh);
        }
        machine::state().drawn = true;
        break;
    case 0x03:
        r.ch = peekb(bda::segment, bda::cursorstart);
        r.cl = peekb(bda::segment, bda::cursorend);
        if (r.bh < 8) {
            r.dl = peekb(bda::segment, uint16_t(bda::cursorpos + 2 * r.bh));
            r.dh = peekb(bda::segment, uint16_t(bda::cursorpos + 2 * r.bh + 1));
        }
        break;
    case 0x0E: machine::teletype(r.al); break;
    case 0x0F:
        r.al = peekb(bda::segment, bda::mode);
        r.ah = peekb(bda::segment, bda::columns);
        r.bh = peekb(bda::segment, bda::activepage);
        break;
    case 0x12:
        if (r.bl == 0x10 && machine::state().adapter == Adapter::ega) {
            r.bh = 0;  // colour monitor
            r.bl = 3;  // 256 KiB
            r.ch = 0;
            r.cl = 9;
        }
        break;
    default: break;
    }
}

}  // namespace

void int86(uint8_t intno, Regs& r) {
    switch (intno) {
    case 0x10: video(r); break;
    case 0x16:
        if (r.ah == 2) r.al = peekb(bda::segment, bda::shiftflags);
        break;
    case 0x17: machine::int86printer(r); break;
    case 0x21: machine::int86dos(r); break;
    case 0x33: machine::int86mouse(r); break;
    default: break;
    }
}

namespace machine {

void int86mouse(Regs& r) {
    auto& m = state();
    switch (r.ax()) {
    case 0x0000:  // reset: the driver there and reporting, or not
        m.mouseon = m.host && m.host->mouse(true);
        m.mice.clear();
        r.ah = r.al = m.mouseon ? 0xFF : 0x00;
        r.bl = m.mouseon ? 3 : 0;
        r.bh = 0;
        break;
    case 0x001F:  // the driver off: the host stops reporting
        if (m.mouseon && m.host) m.host->mouse(false);
        m.mouseon = false;
        m.mice.clear();
        r.ah = r.al = 0;
        break;
    case 0x00F0: {  // the next event: AX kind + 1 (0: none), BX button, CX column, DX row
        if (m.mice.empty()) {
            r.ah = r.al = 0;
            break;
        }
        const MouseEvent e = m.mice.front();
        m.mice.pop_front();
        r.ah = 0;
        r.al = uint8_t(e.kind + 1);
        r.bh = 0;
        r.bl = e.button;
        r.ch = 0;
        r.cl = e.col;
        r.dh = 0;
        r.dl = e.row;
        break;
    }
    default: break;
    }
}

}  // namespace machine

}  // namespace tesk
