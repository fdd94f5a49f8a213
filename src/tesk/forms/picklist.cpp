// The pick list.
#include <tesk/forms/picklist.h>

#include <cstring>
#include <string>

#include <tesk/console/cursor.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/sound.h>
#include <tesk/console/state.h>
#include <tesk/console/window.h>
#include <tesk/forms/speech.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

constexpr int16_t maxshown = 16;
constexpr int16_t maxtyped = 40;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// typed has no terminating null, hence n. An item shorter than n fails at its own null, before
// anything past it is read.
bool startswith(const char* item, const char* typed, int16_t n) {
    for (int16_t i = 0; i < n; i++)
        if (!item[i] || lower(item[i]) != lower(typed[i])) return false;
    return true;
}

// The scrolling part of the list. After go, bar lies within 0 to count - 1 and on one of the shown
// rows from top. width counts text columns; the window is two wider, for a blank on each side.
struct List {
    const char* const* items;
    int16_t count, shown, width;
    int16_t top = 0, bar = 0;  // the item on the first row, the item under the bar

    void paint(int16_t r) const {
        const Viewport& v = console.viewport;
        const int16_t i = int16_t(top + r);
        const int attr = i == bar ? console.palette[2] : console.palette[1];
        vidfill(' ', v.top + r, v.left, attr, width + 2, console.video);
        if (i < count) {
            const size_t len = std::strlen(items[i]);
            vidputchars(items[i], v.top + r, v.left + 1, int(len < size_t(width) ? len : size_t(width)), console.video);
        }
    }
    void paintall() const {
        for (int16_t r = 0; r < shown; r++) paint(r);
    }
    // The bar on item i, the list scrolled as little as shows it.
    void go(int i) {
        // Targets out of range are clamped, so callers can pass bar - shown as it comes. With 16
        // rows shown from top 0, going to item 16 sets top to 16 - 16 + 1 = 1.
        if (i < 0) i = 0;
        if (i > count - 1) i = count - 1;
        bar = int16_t(i);
        if (bar < top) top = bar;
        if (bar >= top + shown) top = int16_t(bar - shown + 1);
        paintall();
    }
};

}  // namespace

int16_t picklist(int col, int row, const char* const* items, int count, int start) {
    if (count < 1) return -1;
    // Indexes are int16_t, so items past the first 32767 are not offered.
    const int16_t n = count > 32767 ? int16_t(32767) : int16_t(count);
    ScreenSave save;
    // From here on the way out is through restorescreen at the end, so the loop stops by clearing
    // open and does not return.
    ScreenImage* image = savescreen(&save);
    console.tracking = 0;
    conshape(0x20, 0x20);
    console.attribute = console.palette[1];
    int16_t w = 0;
    for (int16_t i = 0; i < n; i++) {
        const size_t len = std::strlen(items[i]);
        if (len > size_t(w)) w = len > 74 ? int16_t(74) : int16_t(len);
    }
    const int16_t shown = n < maxshown ? n : maxshown;
    // The window moves up and left until its frame fits: 16 items asked for at row 12 go to row 7,
    // fill rows 7 to 22 and have the frame's bottom on row 23. The floor of 1 leaves room for the
    // frame's top and left sides.
    int16_t y = int16_t(row), x = int16_t(col);
    while (y > 1 && y + shown > 23) y--;
    while (x > 1 && x + w > 76) x--;
    if (y < 1) y = 1;
    if (x < 1) x = 1;
    // One item still gets a window two rows high; the r < shown test below keeps a click on the
    // spare row from choosing.
    framewindow(x, y, x + w + 1, y + (shown < 2 ? 1 : shown - 1));
    List l{items, n, shown, w};
    l.go(start);
    char typed[maxtyped];
    int16_t ntyped = 0;
    int16_t result = -1;
    std::string title = takemenutitle("List");
    int16_t said = -1;
    for (bool open = true; open;) {
        // Spoken only when the bar has moved. said starts at -1 so that the first item is
        // announced too, and the title goes with that one alone.
        if (l.bar != said) {
            said = l.bar;
            saychoice(title, items[l.bar], l.bar, n, console.viewport.top + l.bar - l.top, console.viewport.left + 1);
            title.clear();
        }
        const KeyCode k = getkey(blanker);
        // Any other key, a mouse event included, ends the run of typed characters.
        if (k != key::backspace && (k < 0x20 || k > 0x7E)) ntyped = 0;
        switch (k) {
        case key::enter:
            result = l.bar;
            open = false;
            break;
        case key::esc: open = false; break;
        case key::up: l.go(l.bar - 1); break;
        case key::down: l.go(l.bar + 1); break;
        case key::pgup: l.go(l.bar - shown); break;
        case key::pgdn: l.go(l.bar + shown); break;
        case key::home: l.go(0); break;
        case key::end: l.go(n - 1); break;
        // Only the typed run gets shorter; the bar stays put until the next character searches
        // again.
        case key::backspace:
            if (ntyped > 0) ntyped--;
            break;
        case key::mouse: {
            const MouseInfo& m = lastmouse();
            const Viewport& v = console.viewport;
            if (m.kind == MouseInfo::wheelup) {
                // The bar is pulled along only if it would leave the window: from top 5 with 16
                // rows and the bar on 20, top becomes 4 and the bar 19.
                if (l.top > 0) l.top--, l.go(l.bar < l.top + shown ? l.bar : l.top + shown - 1);
            } else if (m.kind == MouseInfo::wheeldown) {
                if (l.top + shown < n) l.top++, l.go(l.bar >= l.top ? l.bar : l.top);
            } else if (m.kind == MouseInfo::press) {
                const int16_t r = int16_t(m.row - v.top);
                if (m.col < v.left - 1 || m.col > v.right + 1 || m.row < v.top - 1 || m.row > v.bottom + 1) {
                    open = false;  // outside the frame
                } else if (r >= 0 && r < shown && m.col >= v.left && m.col <= v.right && l.top + r < n) {
                    const int16_t i = int16_t(l.top + r);
                    if (i == l.bar || m.twice) {
                        result = i;
                        open = false;
                    } else {
                        l.go(i);
                    }
                }
            }
            break;
        }
        default:
            if (k >= 0x20 && k <= 0x7E) {
                if (ntyped < maxtyped) typed[ntyped++] = char(k);
                // The first item from the top with what was typed; failing that, with
                // this character alone.
                int16_t found = -1;
                for (int16_t i = 0; i < n && found < 0; i++)
                    if (startswith(items[i], typed, ntyped)) found = i;
                // With Kansas, Kentucky and Ohio, k finds Kansas and ke Kentucky; o then makes
                // keo, which fails, so o alone starts a new run at Ohio.
                if (found < 0) {
                    typed[0] = char(k);
                    ntyped = 1;
                    for (int16_t i = 0; i < n && found < 0; i++)
                        if (startswith(items[i], typed, 1)) found = i;
                }
                if (found >= 0) l.go(found);
                else errortune();
            } else {
                errortune();
            }
            break;
        }
    }
    restorescreen(image, &save);
    return result;
}

}  // namespace tesk
