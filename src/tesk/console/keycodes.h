/// \file
/// The keys by name, as getkey returns them: a character key its code, an extended key
/// its scan code * 256. (What a host delivers, scan code and character together, is
/// the host's own table.)
#pragma once

#include <tesk/console/keyboard.h>

/// The key codes by name: ctrlx is Ctrl-X, backtab Shift-Tab, shiftf1 Shift-F1, and so on.
namespace tesk::key {

///@{
/// A character key: its code.
constexpr KeyCode ctrld = 4, ctrle = 5, backspace = 8, tab = 9, enter = 13, ctrlx = 24, esc = 27;
///@}
///@{
/// An extended key: its scan code * 256.
constexpr KeyCode backtab = 0x0F00;
constexpr KeyCode f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f9 = 0x4300, f10 = 0x4400;
constexpr KeyCode home = 0x4700, up = 0x4800, pgup = 0x4900, left = 0x4B00, right = 0x4D00;
constexpr KeyCode end = 0x4F00, down = 0x5000, pgdn = 0x5100, ins = 0x5200, del = 0x5300;
constexpr KeyCode shiftf1 = 0x5400, ctrlf1 = 0x5E00, altf1 = 0x6800;
///@}
/// Not a key: a mouse event, while the program has the mouse on (lastmouse tells it).
constexpr KeyCode mouse = 0xFF00;

}  // namespace tesk::key
