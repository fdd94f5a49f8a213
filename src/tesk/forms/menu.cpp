// The bar menu and its placement.
#include <tesk/forms/menu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <tesk/console/cursor.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/output.h>
#include <tesk/console/state.h>
#include <tesk/console/window.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/speech.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

constexpr int16_t maxshown = 16;

KeyCode exits[8];
int exitcount = 0;
KeyCode exitkey = 0;
const char* keyline = nullptr;  // the bottom row while a menu is up; null: left alone

int16_t shownrows(int16_t count) { return count < maxshown ? count : maxshown; }

// The console's viewport is at least two rows high, so a single item gets a window
// of two rows, the second one blank.
int16_t windowrows(int16_t count) {
    const int16_t shown = shownrows(count);
    return shown < 2 ? int16_t(2) : shown;
}

uint16_t widest(const char* const* items, int16_t count) {
    uint16_t w = 0;
    for (int16_t i = 0; i < count; i++) {
        const uint16_t n = uint16_t(std::strlen(items[i]));
        if (n > w) w = n;
    }
    return w;
}

// The window row in blanks across the window, then the text from its second column,
// over those blanks; kept inside the window should the screen's edge have narrowed it.
void paint(int16_t windowrow, const char* item, int16_t attribute) {
    const Viewport& v = console.viewport;
    const int16_t width = int16_t(v.right - v.left + 1);
    const int16_t row = int16_t(v.top + windowrow);
    vidfill(' ', row, v.left, attribute, width, console.video);
    const size_t length = std::strlen(item);
    const int16_t n = length < size_t(width - 1) ? int16_t(length) : int16_t(width - 1);
    vidputchars(item, row, v.left + 1, n, console.video);
}

void paintall(const char* const* items, int16_t shown) {
    for (int16_t r = 0; r < shown; r++) paint(r, items[r], console.palette[1]);
}

}  // namespace

int16_t barmenu(int col, int row, const char* const* items, int count) {
    const int16_t n = int16_t(count);
    if (n < 1) return -1;
    conensure();           // before the palette is read and tracking cleared, as start-up sets both
    console.tracking = 0;  // popmenu's restorescreen sets it back
    conshape(0x20, 0x20);
    console.attribute = console.palette[1];
    const uint16_t w = widest(items, n);
    // The frame lies one cell outside the window; on the screen's edge it would take
    // the window's own outer row or column.
    const int wleft = col < 1 ? 1 : col;
    const int wtop = row < 1 ? 1 : row;
    framewindow(wleft, wtop, wleft + w + 1, wtop + windowrows(n) - 1);
    // Near the bottom of the screen the window may have come out lower than the list.
    const int16_t height = int16_t(console.viewport.bottom - console.viewport.top + 1);
    int16_t shown = shownrows(n);
    if (shown > height) shown = height;

    paintall(items, shown);
    int16_t top = 0, bar = 0;  // the item on window row 0, the highlighted window row
    std::string title = takemenutitle();
    for (;;) {
        const int16_t current = int16_t((top + bar) % n);
        paint(bar, items[current], console.palette[2]);
        saychoice(title, items[current], current, n, console.viewport.top + bar, console.viewport.left + 1);
        title.clear();
        KeyCode k = getkey(blanker);
        paint(bar, items[current], console.palette[1]);
        if (k == key::mouse) {
            // A click on an item chooses it; the wheel moves the bar; the rest is ignored.
            const MouseInfo& m = lastmouse();
            const Viewport& v = console.viewport;
            const bool wheel = m.kind == MouseInfo::wheelup || m.kind == MouseInfo::wheeldown;
            if (wheel && std::find(exits, exits + exitcount, key::mouse) != exits + exitcount) {
                exitkey = key::mouse;
                return menuexit;
            }
            if (m.kind == MouseInfo::wheelup) k = key::up;
            else if (m.kind == MouseInfo::wheeldown) k = key::down;
            else if (m.kind == MouseInfo::press && m.button == 0 && m.row >= v.top && m.row < v.top + shown &&
                     m.col >= v.left && m.col <= v.right)
                return int16_t((top + m.row - v.top) % n);
            else continue;
        }
        for (int i = 0; i < exitcount; i++)
            if (exits[i] == k) {
                exitkey = k;
                return menuexit;
            }
        switch (k) {
        case key::enter: return current;
        case key::down:
        case key::right:
        case key::pgdn:
        case '2':
        case '6':
            if (bar == shown - 1) {
                // A list of one reads the same after any turn, and a scroll would
                // copy it onto the window's spare row.
                if (n > 1) scrollup();
                top++;
                if (top > n - 1) top = 0;
            } else {
                bar++;
            }
            break;
        case key::up:
        case key::left:
        case key::pgup:
        case '4':
        case '8':
            bar--;
            if (bar < 0) {
                if (n > 1) scrolldown();
                bar = 0;
                top--;
                if (top < 0) top = int16_t(n - 1);
            }
            break;
        case key::home:
        case '7':
            paintall(items, shown);
            top = 0;
            bar = 0;
            break;
        default: popmessage("Arrow keys move bar to your choice, Enter selects"); break;
        }
    }
}

void menukeyline(const char* line) { keyline = line; }

void menuexitkeys(const KeyCode* keys, int count) {
    exitcount = 0;
    for (int i = 0; i < count && exitcount < 8; i++) exits[exitcount++] = keys[i];
}

KeyCode menuexitkey() { return exitkey; }

int16_t popmenu(int col, int row, const char* const* items, int count) {
    const int16_t n = int16_t(count);
    if (n < 1) return -1;
    ScreenSave save;
    ScreenImage* image = savescreen(&save);
    const int16_t rows = windowrows(n);
    const uint16_t w = widest(items, n);
    // The frame's bottom line on row 20 at the lowest, its right line on column 76
    // at the furthest.
    int16_t y = int16_t(row), x = int16_t(col);
    while (y > 0 && y + rows > 20) y--;
    if (x > 39) x = 39;
    while (x > 0 && x + w > 74) x--;
    if (keyline) {
        // In the key line's place on the bottom row, as the screen's key lines are drawn.
        const int16_t attribute = console.attribute;
        console.attribute = console.palette[2];
        char line[81];
        std::snprintf(line, sizeof line, "%-80.80s", keyline);
        showfield(line, 0, 24, 80);
        console.attribute = attribute;
    }
    const int16_t result = barmenu(x, y, items, n);
    restorescreen(image, &save);
    return result;
}

}  // namespace tesk
