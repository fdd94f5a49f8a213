// The console cursor, the hardware cursor, the viewport and clearing.
#include <tesk/console/cursor.h>

#include <tesk/console/state.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

// The remainder of 16-bit signed division. The 8086 faults on a zero divisor;
// a viewport bent that far by hand (right just left of left) stays on its edge instead.
int16_t wrap(int v, int16_t span) {
    if (span == 0) return 0;
    return int16_t(int16_t(v) % span);
}

}  // namespace

void consynccursor() {
    Regs r;
    r.ah = 0x02;
    r.bh = 0;  // page 0, whatever page the descriptor names
    r.dh = uint8_t(console.row);
    r.dl = uint8_t(console.column);
    int86(0x10, r);
}

void conshape(int start, int end) {
    Regs r;
    r.ah = 0x01;
    r.ch = uint8_t(start);
    r.cl = uint8_t(end);
    int86(0x10, r);
}

void congoto(int x, int y) {
    conensure();
    const Viewport& v = console.viewport;
    console.column = int16_t(v.left + wrap(x, int16_t(v.right - v.left + 1)));
    console.row = int16_t(v.top + wrap(y, int16_t(v.bottom - v.top + 1)));
    if (console.tracking == 1) consynccursor();
}

void conclear() {
    conensure();
    console.viewport = Viewport{0, 79, 0, 24};
    congoto(0, 0);
    // 2000 cells whatever the display's size: the console's screen is 80 x 25.
    vidfill(0x20, console.row, console.column, console.attribute, textscreen::cells, console.video);
}

void conclreol() {
    conensure();
    vidfill(0x20, console.row, console.column, console.attribute, int16_t(console.viewport.right - console.column + 1),
            console.video);
}

void conclreos() {
    conensure();
    conclreol();
    const Viewport& v = console.viewport;
    vidblankrect(console.row + 1, v.left, v.bottom, v.right, console.attribute);
}

void congetview(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) {
    *left = console.viewport.left;
    *top = console.viewport.top;
    *right = console.viewport.right;
    *bottom = console.viewport.bottom;
}

void consetview(int left, int top, int right, int bottom) {
    int16_t l = int16_t(left), t = int16_t(top), r = int16_t(right), b = int16_t(bottom);
    if (r > 79) r = 79;
    if (l < 0) l = 0;
    if (b > 24) b = 24;
    if (t < 0) t = 0;
    if (l >= r || t >= b) {
        Regs bell;
        bell.ah = 0x06;  // direct console output
        bell.dl = 7;
        int86(0x21, bell);
        // The inside of a frame around the whole screen.
        console.viewport = Viewport{1, 78, 1, 23};
        return;
    }
    console.viewport = Viewport{l, r, t, b};
}

void conclearview() {
    const Viewport& v = console.viewport;
    vidblankrect(v.top, v.left, v.bottom, v.right, console.attribute);
    congoto(0, 0);
}

}  // namespace tesk
