// PC attributes as terminal colours and renditions, PC codes as glyphs.
#include <tesk/host/frame/look.h>

#include <array>

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

// The PC's 16 colours as the VGA shows them.
const uint32_t pcrgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint32_t xtermrgb(int i) {
    if (i < 232) {
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        const int n = i - 16;
        return uint32_t(level[n / 36] << 16 | level[n / 6 % 6] << 8 | level[n % 6]);
    }
    const int g = 8 + 10 * (i - 232);
    return uint32_t(g << 16 | g << 8 | g);
}

}  // namespace

namespace {

int nearest256(uint8_t pc) {
    const uint32_t want = pcrgb[pc & 15];
    int best = 16;
    long bestd = -1;
    for (int i = 16; i < 256; i++) {
        const uint32_t have = xtermrgb(i);
        long d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const long e = long(want >> shift & 0xFF) - long(have >> shift & 0xFF);
            d += e * e;
        }
        if (bestd < 0 || d < bestd) {
            bestd = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

namespace {

// Luma of a PC colour as the VGA shows it (0 to 255 000).
int brightness(uint8_t pc) {
    const uint32_t rgb = pcrgb[pc & 15];
    return int(299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF));
}

}  // namespace

int xterm256(uint8_t pc) {
    // Asked for every changed cell: the 16 answers are worked out once.
    static const auto table = [] {
        std::array<int16_t, 16> t{};
        for (int i = 0; i < 16; i++) t[size_t(i)] = int16_t(nearest256(uint8_t(i)));
        return t;
    }();
    return table[pc & 15];
}

int ansicolour(uint8_t pc) {
    // Blue and red swap places: the PC counts BGR, ANSI RGB.
    return (pc & 8) | (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2;
}

CellLook celllook(uint8_t attr, Depth depth) {
    CellLook l;
    if (depth == Depth::mono) {
        // The monochrome adapter: only a few attributes differ from normal.
        switch (attr & 0x77) {
        case 0x00: l.invisible = true; return l;
        case 0x70: l.reverse = true; break;
        case 0x01: l.underline = true; break;
        default: break;
        }
        l.bold = (attr & 0x08) && !l.reverse;
        l.blink = attr & 0x80;
        return l;
    }
    const uint8_t fg = attr & 0x0F, bg = attr >> 4 & 0x07;
    l.blink = attr & 0x80;
    if (depth == Depth::nocolour) {
        // A background brighter than the foreground shows reversed, a bright foreground
        // bold; text in its own background's colour does not show.
        if (fg == bg) {
            l.invisible = true;
            l.blink = false;
            return l;
        }
        l.reverse = brightness(bg) > brightness(fg);
        l.bold = fg & 8;
        return l;
    }
    switch (depth) {
    case Depth::colours256:
        l.fg = int16_t(xterm256(fg));
        l.bg = int16_t(xterm256(bg));
        break;
    case Depth::colours16:
        l.fg = int16_t(ansicolour(fg));
        l.bg = int16_t(ansicolour(bg));
        break;
    default:
        l.fg = int16_t(ansicolour(fg & 7));
        l.bg = int16_t(ansicolour(bg));
        l.bold = fg & 8;
        break;
    }
    return l;
}

char32_t screenglyph(uint8_t code, int page) {
    if (code == 0 || code == 0xFF) return U' ';
    const CodePage* chars = codepagechars(page);
    return chars ? (*chars)[code] : cp437[code];
}

}  // namespace tesk
