/// \file
/// Keys through DOS with an idle hook between polls, the screen blanker, a timed wait,
/// and small keyboard utilities.
#pragma once

#include <cstdint>

namespace tesk {

/// A character key gives its code (1-255); an extended key its scan code * 256.
using KeyCode = uint16_t;
/// Called between keyboard polls.
using IdleHook = void (*)();

/// Waits for a key, calling hook at least once before every poll.
KeyCode getkey(IdleHook hook);
/// The idle hook that blanks the screen after eight to nine idle minutes and puts it
/// back at the next key; it saves the screen with savescreen (confatal without memory).
void blanker();
/// The idle hook that does nothing.
void noidle();
/// getkey with the blanker, then the key click.
KeyCode readkey();
/// A key pressed within n tenths of a second, or 0 when the time runs out.
KeyCode timedkey(uint16_t n);
/// Drops every key waiting.
void flushkeys();
/// The BIOS shift flags: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4 Scroll Lock,
/// 5 Num Lock, 6 Caps Lock, 7 Insert.
uint16_t shiftstate();
/// The bell, through DOS console output.
void beep();

/// \name The mouse
/// Off until a program turns it on. While it is on, getkey and timedkey also end at a
/// mouse event, returning key::mouse (keycodes.h); lastmouse says what it was.
///@{

/// What the mouse did: in screen cells, the column and the row.
struct MouseInfo {
    /// A button pressed, released, or moved with it held; the wheel turned once.
    enum Kind : int16_t { press, release, drag, wheelup, wheeldown };
    Kind kind = press;   ///< what it was
    int16_t button = 0;  ///< 0 left, 1 middle, 2 right
    int16_t col = 0;     ///< the screen column, from 0
    int16_t row = 0;     ///< the screen row, from 0
    /// A press of the same button on the same cell as the press before, within half a
    /// second: a double click.
    bool twice = false;
};
/// Turns the mouse on or off through the mouse driver; true when it is on (the host
/// has one to report).
bool mouseon(bool on);
/// Whether the mouse is on.
bool mouseison();
/// The mouse event getkey or timedkey last returned as key::mouse.
const MouseInfo& lastmouse();
/// The mouse off and forgotten, as conrestart leaves it (the driver is not asked).
void restartmouse();
///@}

/// The minute of the day (hour * 60 + minute) after which the blanker blanks; 0 while
/// none is set.
extern int16_t blankdeadline;

}  // namespace tesk
