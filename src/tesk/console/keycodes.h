/// \file
/// The keys by name, as getkey returns them: a character key its code, an extended key
/// its scan code * 256. (What a host delivers, scan code and character together, is
/// the host's own table.)
#pragma once

#include <tesk/console/keyboard.h>

/// The key codes by name: ctrlx is Ctrl-X, backtab Shift-Tab, shiftf1 Shift-F1, and so on.
namespace tesk::key {

/// The code of an extended key: its scan code * 256.
constexpr KeyCode extended(uint8_t scan) { return KeyCode(scan << 8); }

///@{
/// A character key: its code. Ctrl with a letter gives the letter's place in the
/// alphabet, so Ctrl-H, Ctrl-I, Ctrl-M and Esc's Ctrl-[ share codes with the keys named
/// after them.
constexpr KeyCode ctrla = 1, ctrlb = 2, ctrlc = 3, ctrld = 4, ctrle = 5, ctrlf = 6, ctrlg = 7, ctrlh = 8;
constexpr KeyCode ctrli = 9, ctrlj = 10, ctrlk = 11, ctrll = 12, ctrlm = 13, ctrln = 14, ctrlo = 15;
constexpr KeyCode ctrlp = 16, ctrlq = 17, ctrlr = 18, ctrls = 19, ctrlt = 20, ctrlu = 21, ctrlv = 22;
constexpr KeyCode ctrlw = 23, ctrlx = 24, ctrly = 25, ctrlz = 26;
constexpr KeyCode backspace = 8, tab = 9, enter = 13, esc = 27;
///@}

///@{
/// An extended key: its scan code * 256.
constexpr KeyCode backtab = extended(0x0F);
constexpr KeyCode home = extended(0x47), up = extended(0x48), pgup = extended(0x49), left = extended(0x4B);
constexpr KeyCode right = extended(0x4D), end = extended(0x4F), down = extended(0x50), pgdn = extended(0x51);
constexpr KeyCode ins = extended(0x52), del = extended(0x53);
constexpr KeyCode ctrlleft = extended(0x73), ctrlright = extended(0x74), ctrlend = extended(0x75);
constexpr KeyCode ctrlpgdn = extended(0x76), ctrlhome = extended(0x77), ctrlpgup = extended(0x84);
///@}

///@{
/// F1 to F10, plain and with Shift, Ctrl or Alt: each set of ten in a run of scan codes.
constexpr KeyCode f1 = extended(0x3B), f2 = extended(0x3C), f3 = extended(0x3D), f4 = extended(0x3E);
constexpr KeyCode f5 = extended(0x3F), f6 = extended(0x40), f7 = extended(0x41), f8 = extended(0x42);
constexpr KeyCode f9 = extended(0x43), f10 = extended(0x44);
constexpr KeyCode shiftf1 = extended(0x54), shiftf2 = extended(0x55), shiftf3 = extended(0x56);
constexpr KeyCode shiftf4 = extended(0x57), shiftf5 = extended(0x58), shiftf6 = extended(0x59);
constexpr KeyCode shiftf7 = extended(0x5A), shiftf8 = extended(0x5B), shiftf9 = extended(0x5C);
constexpr KeyCode shiftf10 = extended(0x5D);
constexpr KeyCode ctrlf1 = extended(0x5E), ctrlf2 = extended(0x5F), ctrlf3 = extended(0x60);
constexpr KeyCode ctrlf4 = extended(0x61), ctrlf5 = extended(0x62), ctrlf6 = extended(0x63);
constexpr KeyCode ctrlf7 = extended(0x64), ctrlf8 = extended(0x65), ctrlf9 = extended(0x66);
constexpr KeyCode ctrlf10 = extended(0x67);
constexpr KeyCode altf1 = extended(0x68), altf2 = extended(0x69), altf3 = extended(0x6A);
constexpr KeyCode altf4 = extended(0x6B), altf5 = extended(0x6C), altf6 = extended(0x6D);
constexpr KeyCode altf7 = extended(0x6E), altf8 = extended(0x6F), altf9 = extended(0x70);
constexpr KeyCode altf10 = extended(0x71);
///@}
/// Not a key: a mouse event, while the program has the mouse on (lastmouse tells it).
constexpr KeyCode mouse = extended(0xFF);

}  // namespace tesk::key
