// The console's text writer: characters, strings with colour escapes, formatted
// text and scrolling, all through the video core's cell primitives.
#include <tesk/console/output.h>

#include <cstdarg>
#include <cstdio>

#include <tesk/console/cursor.h>
#include <tesk/console/exitstatus.h>
#include <tesk/console/state.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

void advance() {
    const Viewport& v = console.viewport;
    if (console.column < v.right) {
        console.column++;
        return;
    }
    console.column = v.left;
    if (console.row < v.bottom) console.row++;
    else scrollup();
}

// The window fill index names a palette entry only for attributes 0 to 15; a window
// opened in any other attribute fills with that attribute itself, as its inside was
// cleared in it.
int16_t fillattribute() {
    const int16_t index = console.windowfill;
    if (index == 0) return console.attribute;
    const int16_t opened = int16_t(index - 1);
    if (opened >= 0 && opened < 16) return console.palette[opened];
    return uint8_t(opened);
}

uint8_t* rowbuffer(int16_t width, int status) {
    auto* buf = static_cast<uint8_t*>(heapalloc(uint16_t(width * 2 + 4)));
    if (!buf) {
        stdputs("\a\nTESK: scroll: out of memory\n");
        pcexit(status);
    }
    return buf;
}

}  // namespace

void writechar(int c) {
    const uint8_t ch = uint8_t(c);
    conensure();
    const Viewport& v = console.viewport;
    if (ch == 10 || ch == 13) {
        console.column = 80;  // either one ends the line
        advance();
    } else if (ch == 8 || ch == 127) {
        console.column--;
        if (console.column < v.left) {
            console.row--;
            if (console.row < v.top) {
                console.row = v.top;
                console.column = v.left;
            } else {
                console.column = v.right;
            }
        }
        if (ch == 127) vidfill(0x20, console.row, console.column, console.attribute, 1, console.video);
    } else {
        vidfill(ch, console.row, console.column, console.attribute, 1, console.video);
        advance();
    }
    if (console.tracking) consynccursor();
}

void writestr(const char* s) {
    conensure();
    // The hardware cursor moves once for the string, not once per character.
    const int16_t tracking = console.tracking;
    console.tracking = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    while (*p) {
        if (*p != '^') {
            writechar(*p++);
            continue;
        }
        const uint8_t sel = p[1];
        if (sel >= '0' && sel <= '9') {
            console.attribute = console.palette[sel - '0'];
            p += 2;
        } else if (sel >= 234 && sel <= 239) {
            console.attribute = console.palette[10 + sel - 234];
            p += 2;
        } else if (sel == '^') {
            writechar('^');
            p += 2;
        } else {
            // Not a selector: entry 0, and the character is taken as text.
            console.attribute = console.palette[0];
            p++;
        }
    }
    console.tracking = tracking;
    if (tracking) consynccursor();
}

void printat(int x, int y, const char* format, ...) {
    congoto(x, y);
    writestr("^0");
    conclreol();
    constexpr size_t size = 128;
    char local[size];
    // Without a heap block the text goes through one on the stack, to the same effect.
    char* buf = static_cast<char*>(heapalloc(size));
    char* into = buf ? buf : local;
    va_list args;
    va_start(args, format);
    std::vsnprintf(into, size, format, args);  // cut to 127 characters, never past the end
    va_end(args);
    writestr(into);
    heapfree(buf);
}

void scrollup() {
    const Viewport& v = console.viewport;
    const int16_t width = int16_t(v.right - v.left + 1);
    uint8_t* buf = rowbuffer(width, exitstatus::noscrollup);
    // Top first, so no row is overwritten before it is copied.
    for (int16_t r = v.top; r < v.bottom; r++) {
        vidgetcells(buf, r + 1, v.left, width, console.video);
        vidputcells(buf, r, v.left, width, console.video);
    }
    vidfill(0x20, v.bottom, v.left, fillattribute(), width, console.video);
    heapfree(buf);
}

void scrolldown() {
    const Viewport& v = console.viewport;
    const int16_t width = int16_t(v.right - v.left + 1);
    uint8_t* buf = rowbuffer(width, exitstatus::noscrolldown);
    for (int16_t r = v.bottom; r > v.top; r--) {
        vidgetcells(buf, r - 1, v.left, width, console.video);
        vidputcells(buf, r, v.left, width, console.video);
    }
    vidfill(0x20, v.top, v.left, fillattribute(), width, console.video);
    heapfree(buf);
}

}  // namespace tesk
