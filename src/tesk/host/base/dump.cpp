#include <tesk/host/base/dump.h>

#include <cstdio>

#include <tesk/pc/host.h>
#include <tesk/text/cp437.h>

namespace tesk {

std::string screendump() {
    const ScreenGeometry g = screengeometry();
    const uint8_t* mem = memory();
    char head[128];
    std::snprintf(head, sizeof head, "mode %u, %ux%u, cursor %u,%u, shape %u-%u%s\n", g.mode, g.rows, g.columns,
                  g.cursorrow, g.cursorcol, g.cursorstart, g.cursorend, g.cursorhidden ? " hidden" : "");
    std::string out = head;
    auto cell = [&](int r, int c) {
        const uint32_t off = uint16_t(g.pageoffset + (r * g.columns + c) * 2);
        return mem + (uint32_t(g.segment) << 4) + off;
    };
    for (int r = 0; r < g.rows; r++) {
        for (int c = 0; c < g.columns; c++) pututf8(out, cp437[cell(r, c)[0]]);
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
