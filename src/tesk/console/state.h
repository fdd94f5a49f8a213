// The console's global state, its palettes, start-up and shut-down, the two levels
// of saving, and the fatal end.
#pragma once

#include <cstdint>

#include <tesk/video/pc/textscreen.h>
#include <tesk/video/video.h>

namespace tesk {

// 16 attribute entries; the low byte of each is the attribute.
using Palette = int16_t[16];

struct Viewport {
    int16_t left = 0, right = 79, top = 0, bottom = 24;
};

// The whole 80 x 25 screen, 2000 cells, character then attribute.
struct ScreenImage {
    uint8_t cells[textscreen::bytes];
};

// The state saved by savestate and savescreen; coordinates are absolute, two to a
// word, the first-named in the high byte.
struct ScreenSave {
    uint16_t viewrows = 0;  // top * 256 + bottom
    uint8_t attribute = 0;
    uint8_t tracking = 0;
    uint16_t cursorshape = 0;  // start line * 256 + end line, as the BIOS reports it
    uint16_t hardcursor = 0;   // row * 256 + column on page 0
    uint16_t cursor = 0;       // console cursor row * 256 + column
    uint16_t viewcols = 0;     // left * 256 + right
    uint16_t marker = 0;       // armedmarker while a savescreen is not yet restored
};
constexpr uint16_t armedmarker = 220;

struct ConsoleState {
    VideoInfo* video = &vidinfo;  // the video core's descriptor
    // The monochrome attributes in entry order, then normal video.
    Palette palette = {
        textscreen::monopalette[0], textscreen::monopalette[1], textscreen::monopalette[2], textscreen::monopalette[3],
        textscreen::monopalette[4], textscreen::monopalette[5], textscreen::monopalette[6], textscreen::monopalette[7],
        textscreen::monopalette[8], textscreen::monopalette[9], textscreen::normal,         textscreen::normal,
        textscreen::normal,         textscreen::normal,         textscreen::normal,         textscreen::normal};
    int16_t cursorstart = 12;
    int16_t cursorend = 13;
    int16_t attribute = 0x07;
    int16_t row = 0;
    int16_t column = 0;
    int16_t started = 0;
    Viewport viewport;
    int16_t tracking = 1;
    int16_t windowfill = 0;  // 0, or 1 + the attribute current when the last framed window opened
    ScreenImage* savedscreen = nullptr;
    uint8_t startmode = 0;
    uint8_t startcursor[2] = {0, 0};  // row, column
};

extern ConsoleState console;

void coninit(int mode);
void conpalette(int mode);
void conclose();
[[noreturn]] void confatal(int code);
int16_t savestate(ScreenSave* s);
int16_t restorestate(ScreenSave* s);
ScreenImage* savescreen(ScreenSave* s);
void restorescreen(ScreenImage* image, ScreenSave* s);
void conswapscreen();

// Every program-wide state of the console library and the video core as a program
// finds it at its start: the console, the display descriptor, the sound flag, the
// blanker's deadline, the random table, the date and time buffers. For hosts and
// tests that run several programs in one process.
void conrestart();

// Starts the console with mode 0 if it is not started: the first thing every
// routine that touches the screen or the cursor does.
inline void conensure() {
    if (!console.started) coninit(0);
}

}  // namespace tesk
