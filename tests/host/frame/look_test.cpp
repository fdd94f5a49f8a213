// How cells look on a terminal: the glyphs against the system's own code page 437
// table, the PC colours on terminals of 256, 16 and 8 colours, and the monochrome look.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <tesk/host/frame/look.h>
#include <tesk/text/cp437.h>

namespace tesk {
namespace {

TEST(Glyphs, UpperHalfAgreesWithIconv) {
    char path[] = "/tmp/tesk-cp437-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string bytes;
    for (int c = 0x80; c < 0x100; c++) bytes += char(c);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    FILE* p = popen(("iconv -f CP437 -t UTF-8 " + std::string(path)).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string converted;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) converted.append(buf, n);
    const int status = pclose(p);
    unlink(path);
    if (status != 0) GTEST_SKIP() << "iconv does not know CP437 here";
    size_t at = 0;
    for (int c = 0x80; c < 0x100; c++) {
        const char32_t want = getutf8(converted, at);
        EXPECT_EQ(uint32_t(cp437[size_t(c)]), uint32_t(want)) << "code " << std::hex << c;
    }
    EXPECT_EQ(at, converted.size());
}

TEST(Glyphs, BlanksAndControlCodes) {
    EXPECT_EQ(screenglyph(0x00), U' ');
    EXPECT_EQ(screenglyph(0x20), U' ');
    EXPECT_EQ(screenglyph(0xFF), U' ');
    EXPECT_EQ(screenglyph(0x01), U'\u263A');  // the PC shows its control codes as symbols
    EXPECT_EQ(screenglyph(0x1B), U'\u2190');
    EXPECT_EQ(screenglyph(0x7F), U'\u2302');
    EXPECT_EQ(screenglyph(0xC4), U'\u2500');
    EXPECT_EQ(screenglyph('A'), U'A');
}

TEST(Colours, PcHuesOnA256ColourTerminal) {
    // The nearest entries of the 6x6x6 cube and the grey ramp, never the themable 0-15.
    const int want[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int pc = 0; pc < 16; pc++) EXPECT_EQ(xterm256(uint8_t(pc)), want[pc]) << "PC colour " << pc;
}

TEST(Colours, PcOrderIsBgrAnsiIsRgb) {
    const int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; pc++) EXPECT_EQ(ansicolour(uint8_t(pc)), want[pc]) << "PC colour " << pc;
}

CellLook look(int16_t fg, int16_t bg, bool bold = false, bool blink = false) {
    CellLook l;
    l.fg = fg;
    l.bg = bg;
    l.bold = bold;
    l.blink = blink;
    return l;
}

TEST(Colours, AttributesAtEachDepth) {
    struct Case {
        uint8_t attr;
        Depth depth;
        CellLook want;
    };
    const Case table[] = {
        {0x07, Depth::colours256, look(248, 16)},
        {0x1F, Depth::colours256, look(231, 19)},
        {0x4F, Depth::colours16, look(15, 1)},  // bright white on red
        {0x6F, Depth::colours16, look(15, 3)},  // ... on brown, ANSI yellow
        {0x1E, Depth::colours16, look(11, 4)},  // yellow on blue
        {0x8E, Depth::colours16, look(11, 0, false, true)},
        {0x1F, Depth::colours8, look(7, 4, true)},  // bright foregrounds in bold
        {0x17, Depth::colours8, look(7, 4)},
        {0x6C, Depth::colours8, look(1, 3, true)},
        {0xF0, Depth::colours8, look(0, 7, false, true)},  // bit 7 blinks, the background stays 7
    };
    for (const auto& c : table) {
        const CellLook l = celllook(c.attr, c.depth);
        EXPECT_EQ(l, c.want) << "attribute " << std::hex << int(c.attr) << " depth " << int(c.depth) << ": fg "
                             << std::dec << l.fg << " bg " << l.bg << " bold " << l.bold << " blink " << l.blink;
    }
}

TEST(Colours, MonochromeLook) {
    struct Case {
        uint8_t attr;
        bool bold, underline, reverse, blink, invisible;
    };
    const Case table[] = {
        {0x07, 0, 0, 0, 0, 0}, {0x0F, 1, 0, 0, 0, 0}, {0x70, 0, 0, 1, 0, 0}, {0x01, 0, 1, 0, 0, 0},
        {0x09, 1, 1, 0, 0, 0}, {0x00, 0, 0, 0, 0, 1}, {0x08, 0, 0, 0, 0, 1}, {0x80, 0, 0, 0, 0, 1},
        {0x88, 0, 0, 0, 0, 1}, {0x87, 0, 0, 0, 1, 0}, {0xF0, 0, 0, 1, 1, 0}, {0x81, 0, 1, 0, 1, 0},
        {0x1F, 1, 0, 0, 0, 0}, {0x4F, 1, 0, 0, 0, 0}, {0x17, 0, 0, 0, 0, 0},
    };
    for (const auto& c : table) {
        const CellLook l = celllook(c.attr, Depth::mono);
        CellLook want;
        want.bold = c.bold;
        want.underline = c.underline;
        want.reverse = c.reverse;
        want.blink = c.blink;
        want.invisible = c.invisible;
        EXPECT_EQ(l, want) << "attribute " << std::hex << int(c.attr);
    }
}

// A colour adapter's attributes on a terminal without colour, read by brightness as a
// monochrome display shows them: all 256, against the VGA's own colours.
TEST(Colours, ColourAttributesWithoutColourByBrightness) {
    const uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    const auto luma = [&](int c) {
        const uint32_t v = rgb[c];
        return 0.299 * (v >> 16 & 0xFF) + 0.587 * (v >> 8 & 0xFF) + 0.114 * (v & 0xFF);
    };
    for (int a = 0; a < 256; a++) {
        const int fg = a & 15, bg = a >> 4 & 7;
        const CellLook l = celllook(uint8_t(a), Depth::nocolour);
        CellLook want;
        if (fg == bg) {
            want.invisible = true;  // text in its background's colour
        } else {
            want.reverse = luma(bg) > luma(fg);
            want.bold = fg >= 8;
            want.blink = a & 0x80;
        }
        EXPECT_EQ(l, want) << "attribute " << std::hex << a;
        EXPECT_EQ(l.fg, -1);
        EXPECT_EQ(l.bg, -1);
    }
}

TEST(Colours, WithoutColourTheHighlightsStayApart) {
    // The colour palette's normal, highlight, reverse and blinking entries, and the
    // monochrome image attributes a colour display recolours, each against the others.
    const uint8_t palette[] = {0x1F, 0x0E, 0x79, 0xCF};
    for (const uint8_t a : palette)
        for (const uint8_t b : palette)
            if (a != b && (a == 0x79 || b == 0x79 || a == 0xCF || b == 0xCF)) {
                EXPECT_NE(celllook(a, Depth::nocolour), celllook(b, Depth::nocolour))
                    << std::hex << int(a) << " " << int(b);
            }
    EXPECT_TRUE(celllook(0x79, Depth::nocolour).reverse);  // the current item and field
    EXPECT_TRUE(celllook(0x70, Depth::nocolour).reverse);
    EXPECT_FALSE(celllook(0x1F, Depth::nocolour).reverse);
    EXPECT_FALSE(celllook(0x07, Depth::nocolour).reverse);
    EXPECT_TRUE(celllook(0x07, Depth::nocolour) != celllook(0x0F, Depth::nocolour));
}

}  // namespace
}  // namespace tesk
