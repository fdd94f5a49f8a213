/*
 * Reads the geometry once, then walks the cells twice, first for characters and then for
 * attributes, appending both to one string under the header line.
 */
#include <tesk/host/base/dump.h>

#include <cstdio>

#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

std::string screendump() {
    const ScreenGeometry g = screengeometry();
    const uint8_t* mem = memory();
    const int page = activecodepage();
    const CodePage* chars = codepagechars(page);
    if (!chars) chars = &cp437;
    // Code page 437 is not named, so that its dumps read as they always have.
    char named[32] = "";
    if (page != 437) std::snprintf(named, sizeof named, ", code page %d", page);
    char head[160];
    std::snprintf(head, sizeof head, "mode %u, %ux%u, cursor %u,%u, shape %u-%u%s%s\n", g.mode, g.rows, g.columns,
                  g.cursorrow, g.cursorcol, g.cursorstart, g.cursorend, g.cursorhidden ? " hidden" : "", named);
    std::string out = head;
    auto cell = [&](int r, int c) {
        // The offset wraps at 64 KB within the segment, as a real-mode address does, and the
        // segment counts in 16-byte steps. With 80 columns and page offset 0, row 1, column 2 lies
        // at (80 + 2) * 2 = 164, its character there and its attribute at 165.
        const uint32_t off = uint16_t(g.pageoffset + (r * g.columns + c) * 2);
        return mem + (uint32_t(g.segment) << 4) + off;
    };
    for (int r = 0; r < g.rows; r++) {
        for (int c = 0; c < g.columns; c++) pututf8(out, (*chars)[cell(r, c)[0]]);
        out += '\n';
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int r = 0; r < g.rows; r++) {
        for (int c = 0; c < g.columns; c++) {
            const uint8_t a = cell(r, c)[1];
            out += hex[a >> 4];
            out += hex[a & 15];
        }
        out += '\n';
    }
    return out;
}

}  // namespace tesk
