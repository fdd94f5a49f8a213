// Rectangles of cells: blanking, a single-line box, save and restore.
#include <cstring>

#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

struct Rect {
    int8_t top, left, bottom, right;
    int16_t width() const { return int16_t(right - left + 1); }
    int16_t height() const { return int16_t(bottom - top + 1); }
    // Bytes in the rectangle's buffer; 0 when the rectangle is empty.
    int16_t bytes() const { return width() > 0 && height() > 0 ? int16_t(height() * width() * 2) : 0; }
};

Rect rect(int top, int left, int bottom, int right) {
    return {int8_t(top), int8_t(left), int8_t(bottom), int8_t(right)};
}

}  // namespace

void vidblankrect(int top, int left, int bottom, int right, int attr) {
    const Rect r = rect(top, left, bottom, right);
    for (int row = r.top; row <= r.bottom; row++) vidfill(0x20, row, r.left, attr, r.width(), &vidinfo);
}

void vidbox(int top, int left, int bottom, int right, int attr, const VideoInfo* vi) {
    const Rect r = rect(top, left, bottom, right);
    vidputcell(0xDA, r.top, r.left, attr, vi);
    for (int c = r.left + 1; c <= r.right - 1; c++) vidputcell(0xC4, r.top, c, attr, vi);
    vidputcell(0xBF, r.top, r.right, attr, vi);
    for (int row = r.top + 1; row <= r.bottom - 1; row++) vidputcell(0xB3, row, r.right, attr, vi);
    vidputcell(0xD9, r.bottom, r.right, attr, vi);
    for (int c = r.right - 1; c >= r.left + 1; c--) vidputcell(0xC4, r.bottom, c, attr, vi);
    vidputcell(0xC0, r.bottom, r.left, attr, vi);
    for (int row = r.bottom - 1; row >= r.top + 1; row--) vidputcell(0xB3, row, r.left, attr, vi);
}

// Both stage the rectangle in a heap block; when none can be had they move the cells
// straight between the screen and the caller's buffer, which gives the same result.
void vidsaverect(int top, int left, int bottom, int right, void* buf) {
    const Rect r = rect(top, left, bottom, right);
    const int16_t total = r.bytes();
    if (total <= 0) return;
    auto* tmp = static_cast<uint8_t*>(heapalloc(size_t(total)));
    auto* into = tmp ? tmp : static_cast<uint8_t*>(buf);
    for (int k = 0; k < r.height(); k++) vidgetcells(into + k * r.width() * 2, r.top + k, r.left, r.width(), &vidinfo);
    if (tmp) {
        std::memcpy(buf, tmp, size_t(total));
        heapfree(tmp);
    }
}

void vidrestrect(int top, int left, int bottom, int right, const void* buf) {
    const Rect r = rect(top, left, bottom, right);
    const int16_t total = r.bytes();
    if (total <= 0) return;
    auto* tmp = static_cast<uint8_t*>(heapalloc(size_t(total)));
    const auto* from = static_cast<const uint8_t*>(buf);
    if (tmp) {
        std::memcpy(tmp, buf, size_t(total));
        from = tmp;
    }
    for (int k = 0; k < r.height(); k++) vidputcells(from + k * r.width() * 2, r.top + k, r.left, r.width(), &vidinfo);
    heapfree(tmp);
}

}  // namespace tesk
