/// \file
/// The video core: the display descriptor, cell transfers to and from video memory,
/// and rectangles of cells.
///
/// A cell is two bytes, the character (code page 437) then its attribute; as a 16-bit
/// value the character is the low byte. Rows and columns count from 0 at the top left
/// of the screen, row first. Nothing here allocates memory for the caller or ends the
/// program.
#pragma once

#include <cstdint>

namespace tesk {

/// Where the screen is and how to reach it: filled in by viddetect, read by every
/// transfer. Whoever declares one owns it; vidinfo below is the video core's.
struct VideoInfo {
    uint8_t mode = 0;         ///< the BIOS video mode (3 colour text, 7 monochrome ...)
    uint8_t rows = 0;         ///< text rows on the screen (25, 43 or 50)
    uint8_t columns = 0;      ///< text columns (80)
    uint8_t colour = 0;       ///< non-zero on a colour display
    uint8_t snow = 0;         ///< bit 0: time every access to fall inside a retrace
    uint16_t pageoffset = 0;  ///< offset of the active page in the segment
    uint16_t segment = 0;     ///< 0xB800 colour, 0xB000 monochrome
};

/// The program-wide descriptor, the one the rectangle routines use; the video core
/// owns it, and the console's descriptor points at it (ConsoleState::video).
extern VideoInfo vidinfo;

/// \name Cells
/// Each takes the descriptor of the screen it works on. Rows and columns: only the low
/// byte counts. Counts below 1 do nothing. On a display that snows (`snow` bit 0) each
/// cell is moved inside a retrace, with interrupts off, one at a time; otherwise as a
/// block.
///@{

/// Fills in the descriptor from the BIOS: mode, rows, columns, colour, the segment and
/// page of video memory, and whether the adapter snows (a CGA).
void viddetect(VideoInfo* vi);
/// Copies count cells (character, attribute pairs) from src to the screen at row, col,
/// running on into the next rows.
void vidputcells(const void* src, int row, int col, int count, const VideoInfo* vi);
/// Copies count cells from the screen at row, col into dst (2 bytes a cell).
void vidgetcells(void* dst, int row, int col, int count, const VideoInfo* vi);
/// Writes count cells of character ch in attribute attr from row, col.
void vidfill(int ch, int row, int col, int attr, int count, const VideoInfo* vi);
/// Writes the first count characters of src from row, col, leaving the attributes as
/// they are; src is read for exactly count bytes, zeros included.
void vidputchars(const char* src, int row, int col, int count, const VideoInfo* vi);
/// Writes the zero-terminated s from row, col in attribute attr.
void vidputstr(const char* s, int row, int col, int attr, const VideoInfo* vi);
/// One cell: character ch in attribute attr.
void vidputcell(int ch, int row, int col, int attr, const VideoInfo* vi);
/// The cell at row, col: attribute in the high byte, character in the low.
uint16_t vidgetcell(int row, int col, const VideoInfo* vi);
/// Blanks the whole screen in attribute attr.
void vidclear(int attr, const VideoInfo* vi);
///@}

/// \name Rectangles
/// Rectangles: top, left, bottom, right, inclusive, each an 8-bit signed value. They
/// work on the screen that vidinfo describes.
///@{

/// Blanks the rectangle in attribute attr.
void vidblankrect(int top, int left, int bottom, int right, int attr);
/// Draws a single-line frame along the rectangle's edges in attribute attr; the inside
/// is left alone.
void vidbox(int top, int left, int bottom, int right, int attr, const VideoInfo* vi);
/// Copies the rectangle's cells, row by row, into buf, which the caller provides:
/// 2 × (bottom − top + 1) × (right − left + 1) bytes.
void vidsaverect(int top, int left, int bottom, int right, void* buf);
/// Puts cells saved by vidsaverect for the same rectangle back on the screen.
void vidrestrect(int top, int left, int bottom, int right, const void* buf);
///@}

}  // namespace tesk
