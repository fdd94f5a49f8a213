// Framed windows.
#include <tesk/console/window.h>

#include <tesk/console/cursor.h>
#include <tesk/console/state.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

// One run of a frame character from (x, y) of the whole-screen viewport.
void run(int ch, int16_t x, int16_t y, int16_t count) {
    congoto(x, y);
    vidfill(ch, console.row, console.column, console.attribute, count, console.video);
}

}  // namespace

void framewindow(int left, int top, int right, int bottom) {
    conensure();
    console.windowfill = int16_t(console.attribute + 1);
    consetview(left, top, right, bottom);
    const Viewport inner = console.viewport;
    conclearview();
    const int16_t aside = console.attribute;
    console.attribute = console.video->mode == 7 ? console.palette[10] : console.palette[15];
    console.viewport = Viewport{0, 79, 0, 24};
    // One cell outside the rectangle, except on a side at the screen's edge.
    const int16_t fl = inner.left > 0 ? int16_t(inner.left - 1) : inner.left;
    const int16_t ft = inner.top > 0 ? int16_t(inner.top - 1) : inner.top;
    const int16_t fr = inner.right < 79 ? int16_t(inner.right + 1) : inner.right;
    const int16_t fb = inner.bottom < 24 ? int16_t(inner.bottom + 1) : inner.bottom;
    run(205, fl, ft, int16_t(fr - fl));
    run(187, fr, ft, 1);
    for (int16_t y = int16_t(ft + 1); y < fb; y++) run(186, fr, y, 1);
    run(188, fr, fb, 1);
    run(205, fl, fb, int16_t(fr - fl));
    run(200, fl, fb, 1);
    for (int16_t y = int16_t(ft + 1); y < fb; y++) run(186, fl, y, 1);
    run(201, fl, ft, 1);
    consetview(fl + 1, ft + 1, fr - 1, fb - 1);
    congoto(0, 0);
    console.attribute = aside;
}

}  // namespace tesk
