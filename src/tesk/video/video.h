// The video core: the display descriptor, cell transfers to and from video memory,
// and rectangles of cells.
#pragma once

#include <cstdint>

namespace tesk {

struct VideoInfo {
    uint8_t mode = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    uint8_t colour = 0;
    uint8_t snow = 0;  // bit 0: time every access to fall inside a retrace
    uint16_t pageoffset = 0;
    uint16_t segment = 0;
};

// The program-wide descriptor, the one the rectangle routines use; the console's
// points at it.
extern VideoInfo vidinfo;

// Rows and columns: only the low byte counts. Counts below 1 do nothing.
void viddetect(VideoInfo* vi);
void vidputcells(const void* src, int row, int col, int count, const VideoInfo* vi);
void vidgetcells(void* dst, int row, int col, int count, const VideoInfo* vi);
void vidfill(int ch, int row, int col, int attr, int count, const VideoInfo* vi);
void vidputchars(const char* src, int row, int col, int count, const VideoInfo* vi);
void vidputstr(const char* s, int row, int col, int attr, const VideoInfo* vi);
void vidputcell(int ch, int row, int col, int attr, const VideoInfo* vi);
uint16_t vidgetcell(int row, int col, const VideoInfo* vi);
void vidclear(int attr, const VideoInfo* vi);

// Rectangles: top, left, bottom, right, inclusive, each an 8-bit signed value.
void vidblankrect(int top, int left, int bottom, int right, int attr);
void vidbox(int top, int left, int bottom, int right, int attr, const VideoInfo* vi);
void vidsaverect(int top, int left, int bottom, int right, void* buf);
void vidrestrect(int top, int left, int bottom, int right, const void* buf);

}  // namespace tesk
