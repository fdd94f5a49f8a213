// Pop-up messages.
#include <tesk/forms/popup.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tesk/console/cursor.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/output.h>
#include <tesk/console/state.h>
#include <tesk/console/window.h>
#include <tesk/forms/speech.h>

namespace tesk {

namespace {

// Every pop-up text is formatted into one of these, cut to 127 characters.
constexpr size_t messagesize = 128;

void format(char* buf, const char* fmt, va_list args) { std::vsnprintf(buf, messagesize, fmt, args); }

// The box of a message: a framed window centred on rows 9 to 11, the text on its
// middle row with two blanks either side, in palette entry 2.
void drawmessage(const char* text) {
    // Escapes count in the length though they do not show.
    int16_t length = int16_t(std::strlen(text));
    // Past 80 the unsigned halving would put the box far to the right, where
    // framewindow rejects it; such a text gets the full-width box of an 80-character
    // one and wraps onto the box's bottom row, which holds all 127 a buffer can.
    if (length > 80) length = 80;
    const int16_t left = int16_t(int16_t(uint16_t(80 - length) >> 1) - 4);
    conshape(0x20, 0x20);  // start line bit 5: no cursor
    console.attribute = console.palette[2];
    framewindow(left, 9, left + length + 3, 11);
    congoto(2, 1);
    writestr(text);
    announce(SayingAs::now(), unescaped(text).c_str(), console.viewport.top + 1, console.viewport.left + 2);
}

}  // namespace

void popmessage(const char* fmt, ...) {
    char text[messagesize];
    va_list args;
    va_start(args, fmt);
    format(text, fmt, args);
    va_end(args);
    ScreenSave save;
    ScreenImage* image = savescreen(&save);
    drawmessage(text);
    timedkey(40);
    restorescreen(image, &save);
}

int16_t popstatus(const char* fmt, ...) {
    char text[messagesize];
    va_list args;
    va_start(args, fmt);
    format(text, fmt, args);
    va_end(args);
    ScreenSave save;
    savestate(&save);
    drawmessage(text);
    return restorestate(&save);
}

int16_t popcall(PopRoutine routine, const char* fmt, ...) {
    char text[messagesize];
    va_list args;
    va_start(args, fmt);
    format(text, fmt, args);
    va_end(args);
    ScreenSave save;
    ScreenImage* image = savescreen(&save);
    const int16_t result = routine(text);
    restorescreen(image, &save);
    return result;
}

}  // namespace tesk
