/// \file
/// The console's global state, its palettes, start-up and shut-down, the two levels
/// of saving, and the fatal end.
///
/// The console starts on first use: every routine that touches the screen or the
/// cursor calls conensure. Ownership: the ConsoleState record and its savedscreen
/// belong to the console; a ScreenSave belongs to whoever saves into it; the
/// ScreenImage that savescreen returns is the caller's until restorescreen takes it
/// back and releases it.
///
/// Routines that end the program: confatal (status 1, after a message on standard
/// output), and start-up without memory for the screen copy (status 27, no message).
#pragma once

#include <cstdint>

#include <tesk/pc/textscreen.h>
#include <tesk/video/video.h>

namespace tesk {

/// 16 attribute entries; the low byte of each is the attribute.
using Palette = int16_t[16];

/// The console's output window in absolute screen coordinates, inclusive.
struct Viewport {
    ///@{

    /// Columns 0-79 and rows 0-24 of the screen.
    int16_t left = 0, right = 79, top = 0, bottom = 24;
    ///@}
};

/// The whole 80 x 25 screen, 2000 cells, character then attribute.
struct ScreenImage {
    /// Row after row from row 0, column 0.
    uint8_t cells[textscreen::bytes];
};

/// The state saved by savestate and savescreen; coordinates are absolute, two to a
/// word, the first-named in the high byte.
struct ScreenSave {
    uint16_t viewrows = 0;  ///< top * 256 + bottom
    /// The console's current attribute.
    uint8_t attribute = 0;
    /// The console's tracking flag.
    uint8_t tracking = 0;
    uint16_t cursorshape = 0;  ///< start line * 256 + end line, as the BIOS reports it
    uint16_t hardcursor = 0;   ///< row * 256 + column on page 0
    uint16_t cursor = 0;       ///< console cursor row * 256 + column
    uint16_t viewcols = 0;     ///< left * 256 + right
    uint16_t marker = 0;       ///< armedmarker while a savescreen is not yet restored
};
/// The marker of a ScreenSave that savescreen filled and restorescreen has not used.
constexpr uint16_t armedmarker = 220;

/// The console's global record (one, console), owned by the console library.
struct ConsoleState {
    VideoInfo* video = &vidinfo;  ///< The display descriptor the console works on: the video core's vidinfo.
    /// The attribute table that colour escapes and the forms choose from; conpalette
    /// sets it for the display. At first the monochrome attributes in entry order, then
    /// normal video.
    Palette palette = {
        textscreen::monopalette[0], textscreen::monopalette[1], textscreen::monopalette[2], textscreen::monopalette[3],
        textscreen::monopalette[4], textscreen::monopalette[5], textscreen::monopalette[6], textscreen::monopalette[7],
        textscreen::monopalette[8], textscreen::monopalette[9], textscreen::normal,         textscreen::normal,
        textscreen::normal,         textscreen::normal,         textscreen::normal,         textscreen::normal};
    /// The normal cursor shape's scan lines.
    int16_t cursorstart = 12;
    /// \copydoc cursorstart
    int16_t cursorend = 13;
    /// The attribute new text is written in.
    int16_t attribute = 0x07;
    /// The console cursor, absolute screen row.
    int16_t row = 0;
    /// The console cursor, absolute screen column.
    int16_t column = 0;
    /// Non-zero once coninit has run, until conclose.
    int16_t started = 0;
    /// Where text goes; set with consetview.
    Viewport viewport;
    /// 1: the hardware cursor follows the console cursor.
    int16_t tracking = 1;
    int16_t windowfill = 0;  ///< 0, or 1 + the attribute current when the last framed window opened
    /// The user's screen as it was at start-up, given back by conclose.
    ScreenImage* savedscreen = nullptr;
    /// The video mode at start-up, set again by conclose.
    uint8_t startmode = 0;
    uint8_t startcursor[2] = {0, 0};  ///< row, column
};

/// The console's state; a program reads it and may change its attribute, palette and
/// tracking flag between calls.
extern ConsoleState console;

/// Starts the console: conpalette, the display detected, the user's screen copied
/// into savedscreen and the BIOS cursor taken over (the screen is not cleared).
/// mode 0 keeps the display's mode, 3 asks for colour text, anything else for
/// monochrome-looking text (mode 2) on a colour display. Ends the program with
/// status 27 when there is no memory for the copy.
void coninit(int mode);
/// The part of coninit that chooses the mode and the palette and takes the memory for
/// savedscreen (status 27 without it); coninit calls it.
void conpalette(int mode);
/// Shuts the console down: the start-up mode, cursor and screen come back, savedscreen
/// is released, and the normal cursor shape is set. Safe to call when not started.
void conclose();
/// Ends the program with status 1 after the console's message on standard output:
/// code 0 start-up, 1 savescreen out of memory, 2 restorescreen with nothing saved;
/// any other code a general message. Never returns.
[[noreturn]] void confatal(int code);
/// Saves the console state and the hardware cursor into s (not the screen) and
/// disarms s for restorescreen. Returns the tracking flag.
int16_t savestate(ScreenSave* s);
/// Puts back what savestate saved in s, the hardware cursor included. Returns the
/// tracking flag as restored.
int16_t restorestate(ScreenSave* s);
/// Saves the state into s and the whole screen into a new image from the heap, which
/// the caller owns until it hands it to restorescreen. No memory: confatal(1).
ScreenImage* savescreen(ScreenSave* s);
/// Puts the screen and state saved by savescreen back and releases image; s is good
/// for one restore only. A console not started, or an s that savescreen did not arm:
/// confatal(2).
void restorescreen(ScreenImage* image, ScreenSave* s);
/// Exchanges the screen with the user's saved start-up screen (savedscreen).
void conswapscreen();

/// Every program-wide state of the console library and the video core as a program
/// finds it at its start: the console, the display descriptor, the sound flag, the
/// blanker's deadline, the random table, the date and time buffers. For hosts and
/// tests that run several programs in one process.
void conrestart();

/// Starts the console with mode 0 if it is not started: the first thing every
/// routine that touches the screen or the cursor does.
inline void conensure() {
    if (!console.started) coninit(0);
}

}  // namespace tesk
