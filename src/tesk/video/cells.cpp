// Cell transfers between memory and video memory. On an adapter that snows, every
// access waits for a retrace of its own with interrupts off; otherwise runs move as
// block copies.
#include <tesk/pc/biosdata.h>
#include <tesk/pc/pc.h>
#include <tesk/pc/ports.h>
#include <tesk/video/video.h>

namespace tesk {

// Writes, fills and reads runs of two-byte text cells at a row and column, using the VideoInfo
// each call is given; viddetect fills such a record from the BIOS. The position becomes a byte
// offset, and the snow flag chooses between block calls and a loop of single accesses. Runs are
// not clipped: one that passes the last column goes on in the next row.
VideoInfo vidinfo;

namespace {

// Byte offset of (row, column): an 8-by-8-bit product, then 16-bit arithmetic.
uint16_t offset(int row, int col, const VideoInfo* vi) {
    // On 80 columns, row 2, column 5 is cell 165 and byte 330, to which the page's offset is
    // added.
    const uint16_t cell = uint16_t(uint8_t(row) * vi->columns + uint8_t(col));
    return uint16_t(uint16_t(cell * 2) + vi->pageoffset);
}

bool snowy(const VideoInfo* vi) { return vi->snow & 1; }

// Waits out any retrace in progress, then for the start of the next one; the caller
// touches video memory once and enables interrupts again.
void awaitretrace() {
    disable();
    // Entering in the middle of a retrace could leave too little of it for the access, so a fresh
    // start is awaited. Interrupts are already off, so none can use up the time in between.
    while (inportb(port::crtstatus) & 1) {}
    while (!(inportb(port::crtstatus) & 1)) {}
}

}  // namespace

void viddetect(VideoInfo* vi) {
    Regs r;
    r.ah = 0x12;
    r.bl = 0x10;
    int86(0x10, r);
    // A BIOS without this EGA call leaves BL as it was, so a changed BL means an EGA or later
    // adapter.
    const bool ega = r.bl != 0x10;
    const bool colourport = peek(bda::segment, bda::crtport) == port::crtcolour;
    if (!ega) {
        vi->rows = 25;
        vi->snow = colourport ? 1 : 0;
    } else {
        vi->rows = uint8_t(peekb(bda::segment, bda::rowsminus1) + 1);
        vi->snow = colourport && (peekb(bda::segment, bda::egainfo) & 0x08) ? 1 : 0;
    }
    vi->colour = colourport ? 1 : 0;
    vi->segment = colourport ? 0xB800 : 0xB000;
    vi->mode = peekb(bda::segment, bda::mode);
    vi->columns = peekb(bda::segment, bda::columns);
    vi->pageoffset = peek(bda::segment, bda::pageoffset);
}

void vidputcells(const void* src, int row, int col, int count, const VideoInfo* vi) {
    // The count is cut to 16 bits with its sign, so 40000 becomes -25536 and nothing is written.
    const int16_t n = int16_t(count);
    if (n < 1) return;
    uint16_t off = offset(row, col, vi);
    const auto* s = static_cast<const uint8_t*>(src);
    if (!snowy(vi)) {
        vramwrite(vi->segment, off, s, size_t(n) * 2);
        return;
    }
    for (int16_t i = 0; i < n; i++, off = uint16_t(off + 2)) {
        // The character is the low byte: 'A' with attribute 7 is 0x0741. It is put together before
        // the wait, to keep the retrace for the store.
        const uint16_t cell = uint16_t(s[2 * i] | s[2 * i + 1] << 8);
        awaitretrace();
        vramput(vi->segment, off, cell);
        enable();
    }
}

void vidgetcells(void* dst, int row, int col, int count, const VideoInfo* vi) {
    const int16_t n = int16_t(count);
    if (n < 1) return;
    uint16_t off = offset(row, col, vi);
    auto* d = static_cast<uint8_t*>(dst);
    if (!snowy(vi)) {
        vramread(d, vi->segment, off, size_t(n) * 2);
        return;
    }
    for (int16_t i = 0; i < n; i++, off = uint16_t(off + 2)) {
        awaitretrace();
        const uint16_t cell = vramget(vi->segment, off);
        d[2 * i] = uint8_t(cell);
        d[2 * i + 1] = uint8_t(cell >> 8);
        enable();
    }
}

void vidfill(int ch, int row, int col, int attr, int count, const VideoInfo* vi) {
    const int16_t n = int16_t(count);
    if (n < 1) return;
    uint16_t off = offset(row, col, vi);
    const uint16_t cell = uint16_t(uint8_t(attr) << 8 | uint8_t(ch));
    if (!snowy(vi)) {
        vramfill(vi->segment, off, cell, size_t(n));
        return;
    }
    for (int16_t i = 0; i < n; i++, off = uint16_t(off + 2)) {
        awaitretrace();
        vramput(vi->segment, off, cell);
        enable();
    }
}

void vidputchars(const char* src, int row, int col, int count, const VideoInfo* vi) {
    const int16_t n = int16_t(count);
    if (n < 1) return;
    uint16_t off = offset(row, col, vi);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    if (!snowy(vi)) {
        vramputchars(vi->segment, off, s, size_t(n));
        return;
    }
    for (int16_t i = 0; i < n; i++, off = uint16_t(off + 2)) {
        const uint8_t c = s[i];
        awaitretrace();
        // One byte at every second offset, so the attributes on the screen stay as they are.
        vramputb(vi->segment, off, c);
        enable();
    }
}

void vidputstr(const char* s, int row, int col, int attr, const VideoInfo* vi) {
    uint16_t off = offset(row, col, vi);
    if (!snowy(vi)) {
        // One block of the whole string, as the run is known before it is stored.
        uint8_t cells[512];
        size_t n = 0;
        for (; s[0]; s++) {
            cells[n++] = uint8_t(s[0]);
            cells[n++] = uint8_t(attr);
            // 512 is even, so the buffer fills just after an attribute and no cell is split. A
            // string of 300 characters goes out as 512 bytes and then 88.
            if (n == sizeof cells) {
                vramwrite(vi->segment, off, cells, n);
                off = uint16_t(off + n);
                n = 0;
            }
        }
        if (n) vramwrite(vi->segment, off, cells, n);
        return;
    }
    for (; s[0]; s++, off = uint16_t(off + 2)) {
        const uint16_t cell = uint16_t(uint8_t(attr) << 8 | uint8_t(s[0]));
        awaitretrace();
        vramput(vi->segment, off, cell);
        enable();
    }
}

void vidputcell(int ch, int row, int col, int attr, const VideoInfo* vi) {
    const uint16_t off = offset(row, col, vi);
    const uint16_t cell = uint16_t(uint8_t(attr) << 8 | uint8_t(ch));
    // awaitretrace returns with interrupts off, so enable must follow under the same condition.
    if (snowy(vi)) awaitretrace();
    vramput(vi->segment, off, cell);
    if (snowy(vi)) enable();
}

uint16_t vidgetcell(int row, int col, const VideoInfo* vi) {
    const uint16_t off = offset(row, col, vi);
    if (snowy(vi)) awaitretrace();
    const uint16_t cell = vramget(vi->segment, off);
    if (snowy(vi)) enable();
    return cell;
}

// With 25 rows of 80 this fills 2000 cells from the top left in one run, as each row starts where
// the last one ends.
void vidclear(int attr, const VideoInfo* vi) { vidfill(0x20, 0, 0, attr, uint16_t(vi->rows * vi->columns), vi); }

}  // namespace tesk
