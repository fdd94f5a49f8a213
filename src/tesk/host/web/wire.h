// What the browser host and the page say to each other, through teskweb. Each message
// is one datagram on the program's socket and one binary WebSocket message, unchanged;
// numbers are little-endian.
//
// From the program:
//   'f' frame:   mode, rows, columns, cursor row, cursor column, cursor start, cursor
//                end, flags (bit 0: cursor hidden), then runs of changed cells, each a
//                u16 first cell, a u16 count and that many u16 cells (character in the
//                low byte, attribute in the high)
//   's' sound:   48 kHz mono samples, s16, following on from the last
//   'b' bell
//   'x' the end: the program's status (one byte)
// From the server (not through the program):
//   'F' font:    height, then 256 glyphs of height bytes, bit 7 the leftmost dot
// From the page: keys, as the bytes an xterm sends (UTF-8 text, CSI forms with
// modifiers, CSI u for Enter, Tab, Esc, Backspace and Ctrl or Alt with a character).
#pragma once

#include <cstddef>

namespace tesk::wire {

constexpr char frame = 'f', sound = 's', bell = 'b', end = 'x', font = 'F';
constexpr size_t frameheader = 9;
constexpr unsigned hiddencursor = 1;
// The most key bytes one message from the page may hold (a paste comes in pieces).
constexpr size_t inputmessage = 4096;
// Sound sent at most this far behind, in samples (20 ms).
constexpr size_t soundchunk = 960;

}  // namespace tesk::wire
