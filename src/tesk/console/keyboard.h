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

/// The minute of the day (hour * 60 + minute) after which the blanker blanks; 0 while
/// none is set.
extern int16_t blankdeadline;

}  // namespace tesk
