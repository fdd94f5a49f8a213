/*
 * Shows overlapping text windows, paced by a busy wait and taking no keys. The run fills the
 * screen with text, opens the windows in turn and closes them last first. Opening saves the cells
 * under a frame in that window's own buffer and closing puts them back, so the calls must pair up.
 */
#include "windemo.h"

#include <initializer_list>

#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

struct Window {
    int top, left, bottom, right;
    int textcol;
    const char* text;
};

const Window windows[3] = {
    {5, 2, 14, 34, 4, "Open the first window here..."},
    {2, 48, 12, 74, 50, "Then the second here..."},
    {9, 25, 22, 60, 27, "And finally a third window here."},
};

// Each holds one window's frame rectangle; the largest needs 1,008 bytes.
uint8_t saveareas[3][1020];

void openwindow(int n, int attr) {
    const Window& w = windows[n];
    // Saved before anything is drawn, or closing would bring back the window itself.
    vidsaverect(w.top, w.left, w.bottom, w.right, saveareas[n]);
    vidblankrect(w.top + 1, w.left + 1, w.bottom - 1, w.right - 1, attr);
    vidbox(w.top, w.left, w.bottom, w.right, 0x0F, &vidinfo);
    for (int row = w.top + 1; row <= w.bottom - 1; row++) vidputstr(w.text, row, w.textcol, attr, &vidinfo);
}

void closewindow(int n) {
    const Window& w = windows[n];
    vidrestrect(w.top, w.left, w.bottom, w.right, saveareas[n]);
}

}  // namespace

// Keeps polling until caltime has advanced by the given amount.
void windelay(double seconds) {
    const long start = caltime();
    while (double(caltime() - start) < seconds) {}
}

int windemo() {
    viddetect(&vidinfo);
    const bool colour = vidinfo.colour != 0;
    const int attrs[3] = {colour ? 0x1F : 0x0F, colour ? 0x4F : 0x70, colour ? 0x6F : 0x0F};

    vidclear(0x07, &vidinfo);
    for (int row = 0; row < vidinfo.rows; row++)
        for (const int col : {0, 26, 52}) vidputstr("Text Window Demonstration", row, col, 0x07, &vidinfo);
    windelay(2);

    openwindow(0, attrs[0]);
    windelay(2);
    openwindow(1, attrs[1]);
    windelay(2);
    openwindow(2, attrs[2]);
    windelay(4);

    // The third window overlaps both others, so its saved cells hold parts of them and must go
    // back first.
    for (int n = 2; n >= 0; n--) {
        closewindow(n);
        windelay(1);
    }
    vidclear(0x07, &vidinfo);
    return 0;
}

}  // namespace tesk
