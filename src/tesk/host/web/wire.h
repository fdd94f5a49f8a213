/// \file
/// What the browser host and its page say to each other, through teskweb. Each message
/// is one datagram on the program's socket and one binary WebSocket message, unchanged;
/// numbers are little-endian.
///
/// From the program:
/// - 'f' frame: mode, rows, columns, cursor row, cursor column, cursor start, cursor end,
///   flags (bit 0: cursor hidden), then runs of changed cells, each a u16 first cell, a
///   u16 count and that many u16 cells (character in the low byte, attribute in the high);
/// - 's' sound: 48 kHz mono samples, s16, following on from the last;
/// - 'b' the bell;
/// - 'x' the end: the program's status (one byte);
/// - 'a' what a screen reader should hear: its kind (u8: 0 a field entered, 1 a menu
///   shown, 2 the menu's bar moved, 3 a message, 4 help, 5 a refusal), the screen's row
///   and column of what it names (u8 each), then the words in UTF-8; sent after the
///   frame that shows it;
/// - 'p' the code page: u16, before the first frame drawn in a page other than the last
///   (437 at first); the server does not pass it on but sends the page that page's font.
///
/// From the server, first: 'F' the font: its height, 256 glyphs of that many bytes (bit 7
/// the leftmost dot), then the Unicode character of each code, u16, then the code page,
/// u16; again whenever the program's page changes, before the frames drawn in it.
///
/// From the page: keys, as the bytes an xterm sends (UTF-8 text, CSI forms with
/// modifiers, CSI u for Enter, Tab, Esc, Backspace and Ctrl or Alt with a character).
#pragma once

#include <cstddef>

namespace tesk::wire {

///@{
/// The first byte of each kind of message.
constexpr char frame = 'f', sound = 's', bell = 'b', end = 'x', codepage = 'p', font = 'F', say = 'a', print = 'P';
///@}
/// The bytes of a frame before its runs.
constexpr size_t frameheader = 9;
/// The frame's flag of a hidden cursor.
constexpr unsigned hiddencursor = 1;
/// The most key bytes one message from the page may hold (a paste comes in pieces).
constexpr size_t inputmessage = 4096;
/// The most bytes of a printed job the page is sent (its UTF-8 text); a job beyond it
/// is sent cut there.
constexpr size_t printjob = 8 << 20;
/// The most samples one sound message holds (20 ms).
constexpr size_t soundchunk = 960;

}  // namespace tesk::wire
