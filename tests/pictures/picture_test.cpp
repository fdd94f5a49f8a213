// The renderer against the font file and the display's colours, the console-font
// reader on fonts of every kind, and the headless host's pictures read back with the
// real libraries.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tesk/host/base/dump.h>
#include <tesk/host/headless/headless.h>
#include <tesk/host/picture/animation.h>
#include <tesk/host/picture/picture.h>
#include <tesk/host/picture/psf.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/text/cp437.h>
#include "demos/windemo.h"

namespace tesk {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("picture_test." + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// The default font's bytes as the file holds them, read without our reader: a PSF 1
// font whose Unicode table lists the glyphs in code page 437 order.
std::vector<uint8_t> rawfont() {
    gzFile in = gzopen("/usr/share/consolefonts/default8x16.psf.gz", "rb");
    if (!in) return {};
    std::vector<uint8_t> d(1 << 16);
    const int n = gzread(in, d.data(), unsigned(d.size()));
    gzclose(in);
    d.resize(size_t(std::max(n, 0)));
    return d;
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        raw = rawfont();
        if (raw.size() < 4 + 256 * 16 || raw[0] != 0x36 || raw[3] != 16)
            GTEST_SKIP() << "the console-data font is missing";
        font = &consolefont(437);
    }
    // Bit x (0 = leftmost) of scan line y of code c, from the file.
    bool filedot(int c, int y, int x) const { return raw[size_t(4 + c * 16 + y)] >> (7 - x) & 1; }

    static Screen blank(int rows = 25, int columns = 80, uint16_t cell = 0x0720) {
        Screen s;
        s.rows = rows;
        s.columns = columns;
        s.cells.assign(size_t(rows * columns), cell);
        return s;
    }
    static void put(Screen& s, int r, int c, uint8_t code, uint8_t attr) {
        s.cells[size_t(r * s.columns + c)] = uint16_t(code | attr << 8);
    }

    std::vector<uint8_t> raw;
    const Font* font = nullptr;
};

TEST_F(Pictures, EveryGlyphDotForDotWithTheNinthColumnRule) {
    Screen s = blank();
    for (int c = 0; c < 256; c++) put(s, c / 80, c % 80, uint8_t(c), 0x1E);
    const Picture p = render(s, *font);
    for (int c = 0; c < 256; c++) {
        // Code 0 is a blank on the display whatever the font's glyph 0 is.
        const int glyph = c == 0 ? ' ' : c;
        const bool line = c >= 0xC0 && c <= 0xDF;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 9; x++) {
                const bool on = x < 8 ? filedot(glyph, y, x) : line && filedot(glyph, y, 7);
                ASSERT_EQ(p.at((c % 80) * 9 + x, (c / 80) * 16 + y), on ? 14 : 1)
                    << "code " << c << " scan line " << y << " dot " << x;
            }
    }
}

TEST_F(Pictures, FramesJoinAcrossTheNinthColumn) {
    // Lines of 0xC0-0xDF run on unbroken; other characters with their eighth dot lit
    // (the shading, here) leave the ninth blank.
    Screen s = blank();
    const uint8_t codes[] = {0xC4, 0xC4, 0xC2, 0xB2};
    for (int i = 0; i < 4; i++) put(s, 0, i, codes[i], 0x07);
    const Picture p = render(s, *font);
    for (int x = 0; x < 27; x++) EXPECT_EQ(p.at(x, 7), 7) << "dot " << x;
    int lit = 0;
    for (int y = 0; y < 16; y++)
        if (filedot(0xB2, y, 7)) {
            lit++;
            EXPECT_EQ(p.at(3 * 9 + 7, y), 7);
            EXPECT_EQ(p.at(3 * 9 + 8, y), 0) << "scan line " << y;
        }
    EXPECT_GT(lit, 0);
}

TEST_F(Pictures, SixteenColoursAndEightBackgrounds) {
    static const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    const auto hex = [](Rgb c) { return uint32_t(c.r << 16 | c.g << 8 | c.b); };
    Screen s = blank();
    // Row b: every foreground on background b, a full block then a blank; rows 8-15
    // the same with the blink bit, drawn in its visible phase.
    for (int b = 0; b < 16; b++)
        for (int f = 0; f < 16; f++) {
            const uint8_t a = uint8_t((b & 7) << 4 | f | (b & 8) << 4);
            put(s, b, 2 * f, 0xDB, a);
            put(s, b, 2 * f + 1, ' ', a);
        }
    const Picture p = render(s, *font);
    for (int b = 0; b < 16; b++)
        for (int f = 0; f < 16; f++) {
            EXPECT_EQ(hex(p.rgb(2 * f * 9 + 4, b * 16 + 8)), vga[f]) << "foreground " << f << " row " << b;
            EXPECT_EQ(hex(p.rgb((2 * f + 1) * 9 + 4, b * 16 + 8)), vga[b & 7]) << "background " << (b & 7);
        }
}

TEST_F(Pictures, MonochromeLooks) {
    struct Case {
        uint8_t attr;
        int dots, ground;  // 0 black, 1 normal, 2 bright
        bool underline;
    };
    const Case cases[] = {
        {0x07, 1, 0, false}, {0x0F, 2, 0, false}, {0x70, 0, 1, false}, {0xF0, 0, 1, false}, {0x01, 1, 0, true},
        {0x09, 2, 0, true},  {0x87, 1, 0, false}, {0x81, 1, 0, true},  {0x8F, 2, 0, false}, {0x89, 2, 0, true},
        {0x00, 0, 0, false}, {0x08, 0, 0, false}, {0x80, 0, 0, false}, {0x1F, 2, 0, false}, {0x47, 1, 0, false},
    };
    for (const Phosphor ph : {Phosphor::green, Phosphor::amber, Phosphor::white}) {
        const auto pal = monopalette(ph);
        ASSERT_EQ(pal.size(), 3u);
        EXPECT_EQ(pal[0], (Rgb{0, 0, 0}));
        EXPECT_NE(pal[1], pal[2]);
        Screen s = blank();
        s.mono = true;
        for (size_t i = 0; i < std::size(cases); i++) {
            put(s, int(i), 0, 0xDB, cases[i].attr);
            put(s, int(i), 1, 'x', cases[i].attr);
        }
        const Picture p = render(s, *font, Look{ph, false});
        EXPECT_EQ(p.palette, pal);
        for (size_t i = 0; i < std::size(cases); i++) {
            const Case& k = cases[i];
            const int y = int(i) * 16;
            SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(k.attr));
            EXPECT_EQ(p.at(4, y + 8), k.dots);
            EXPECT_EQ(p.at(9 + 8, y + 8), k.ground);  // the ninth dot of 'x'
            // The underline is the cell's last scan line, across all nine dots.
            EXPECT_EQ(p.at(9 + 8, y + 15), k.underline ? k.dots : k.ground);
            EXPECT_EQ(p.at(9 + 0, y + 14), k.ground);
        }
    }
}

TEST_F(Pictures, SizeByRowsAndColumns) {
    struct Case {
        Adapter adapter;
        uint8_t mode, rows;
        int width, height;
    };
    const Case cases[] = {
        {Adapter::ega, 3, 25, 720, 400},  {Adapter::ega, 3, 43, 720, 688}, {Adapter::ega, 3, 50, 720, 800},
        {Adapter::mono, 7, 25, 720, 400}, {Adapter::cga, 1, 25, 720, 400},
    };
    for (const Case& k : cases) {
        HeadlessHost host{Script{}};
        Picture p;
        Screen s;
        host.runwith([&] {
            StartState st;
            st.adapter = k.adapter;
            st.mode = k.mode;
            st.rows = k.rows;
            pcreset(st);
            s = screennow();
            p = render(s, *font);
        });
        EXPECT_EQ(s.rows, k.rows);
        EXPECT_EQ(s.mono, k.mode == 7);
        EXPECT_EQ(p.width, k.width) << int(k.rows) << " rows, mode " << int(k.mode);
        EXPECT_EQ(p.height, k.height) << int(k.rows) << " rows, mode " << int(k.mode);
    }
    // Forty columns are drawn at double width, each dot twice.
    Screen s = blank(25, 40);
    put(s, 0, 1, 'A', 0x07);
    const Picture p = render(s, *font);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(p.at(18 + 2 * x, y), filedot('A', y, x) ? 7 : 0);
            ASSERT_EQ(p.at(18 + 2 * x + 1, y), filedot('A', y, x) ? 7 : 0);
        }
}

TEST_F(Pictures, CursorInItsShapeWhenAsked) {
    struct Case {
        bool mono;
        int start, end;
        bool shown, asked;
        int first, last;  // scan lines lit in the cell, -1 for none
    };
    const Case cases[] = {
        {false, 6, 7, true, true, 12, 15},   // the colour modes' underline cursor
        {false, 0, 7, true, true, 0, 15},    // a block
        {false, 3, 4, true, true, 6, 9},     // half height, in the middle
        {false, 0, 13, true, true, 0, 15},   // an end past the cell stops at its foot
        {false, 7, 6, true, true, -1, -1},   // start past the end: none
        {false, 6, 7, false, true, -1, -1},  // hidden
        {false, 6, 7, true, false, -1, -1},  // not asked for
        {true, 11, 12, true, true, 12, 13},  // the monochrome display's, of 14 lines
        {true, 0, 13, true, true, 0, 15},
    };
    for (const Case& k : cases) {
        Screen s = blank();
        s.mono = k.mono;
        put(s, 5, 7, ' ', 0x1E);
        s.cursorshown = k.shown;
        s.cursorrow = 5;
        s.cursorcol = 7;
        s.cursorstart = k.start;
        s.cursorend = k.end;
        Look look;
        look.cursor = k.asked;
        const Picture p = render(s, *font, look);
        const int lit = k.mono ? 2 : 14, ground = k.mono ? 0 : 1;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 9; x++)
                ASSERT_EQ(p.at(7 * 9 + x, 5 * 16 + y), y >= k.first && y <= k.last ? lit : ground)
                    << (k.mono ? "mono " : "colour ") << k.start << "-" << k.end << " line " << y;
    }
}

TEST_F(Pictures, DumpReadsBackAsTheScreen) {
    HeadlessHost host{Script{}};
    Screen now, back;
    bool parsed = false;
    host.runwith([&] {
        StartState st;
        st.rows = 43;
        st.cursorrow = 40;
        st.cursorcol = 79;
        pcreset(st);
        for (int c = 0; c < 256; c++) poke(0xB800, uint16_t(2 * (c * 7)), uint16_t(c | (255 - c) << 8));
        now = screennow();
        parsed = parsedump(screendump(), back);
    });
    ASSERT_TRUE(parsed);
    EXPECT_EQ(back.rows, 43);
    EXPECT_EQ(back.cells, now.cells);
    EXPECT_TRUE(back.cursorshown);
    EXPECT_EQ(back.cursorrow, 40);
    EXPECT_EQ(back.cursorcol, 79);
    EXPECT_EQ(back.cursorstart, now.cursorstart);
    EXPECT_EQ(back.cursorend, now.cursorend);

    const std::string good = "mode 3, 1x2, cursor 0,1, shape 6-7\nA\xe2\x94\x80\n1F07\n";
    ASSERT_TRUE(parsedump(good, back));
    EXPECT_EQ(back.cells, (std::vector<uint16_t>{0x1F41, 0x07C4}));
    EXPECT_EQ(back.codepage, 437);
    // A dump names a page other than 437 and holds its characters; 857's empty codes
    // show as the replacement character.
    struct Paged {
        const char* dump;
        int page;
        std::vector<uint16_t> cells;
    };
    for (const Paged& p : {
             Paged{"mode 3, 1x2, cursor 0,1, shape 6-7, code page 866\nЖ─\n1F07\n", 866, {0x1F86, 0x07C4}},
             Paged{"mode 3, 1x2, cursor 0,1, shape 6-7 hidden, code page 737\nΣ─\n1F07\n", 737, {0x1F91, 0x07C4}},
             Paged{"mode 3, 1x2, cursor 0,1, shape 6-7, code page 857\nş\xef\xbf\xbd\n1F07\n", 857, {0x1F9F, 0x07D5}},
         }) {
        ASSERT_TRUE(parsedump(p.dump, back)) << p.dump;
        EXPECT_EQ(back.codepage, p.page);
        EXPECT_EQ(back.cells, p.cells) << p.dump;
    }
    HeadlessHost paged{Script{}};
    paged.runwith([&] {
        pcreset(StartState{});
        setcodepage(852);
        for (int c = 0; c < 256; c++) poke(0xB800, uint16_t(2 * c), uint16_t(c | 0x0700));
        now = screennow();
        parsed = parsedump(screendump(), back);
    });
    ASSERT_TRUE(parsed);
    EXPECT_EQ(back.codepage, 852);
    // 852 shows § at 0x15 and 0xF5: the dump cannot tell them apart, the picture need not.
    EXPECT_EQ(render(back, consolefont(852)).pixels, render(now, consolefont(852)).pixels);
    for (const std::string bad : {
             "",
             "mode 3, 1x2, cursor 0,1, shape 6-7\nA\n1F07\n",              // a row short
             "mode 3, 1x2, cursor 0,1, shape 6-7\nABC\n1F07\n",            // a row long
             "mode 3, 1x2, cursor 0,1, shape 6-7\nAB\n1F0\n",              // attributes short
             "mode 3, 1x2, cursor 0,1, shape 6-7\nAB\n1FG7\n",             // not hex
             "mode 3, 1x2, cursor 0,1, shape 6-7\nA\xe2\x82\xac\n1F07\n",  // the euro is not code page 437
             "mode 3, 1x2, cursor 0,1, shape 6-7 hiding\nAB\n1F07\n",
             "mode 3, 1x2, cursor 0,1, shape 6-7, code page 999\nAB\n1F07\n",
             "mode 3, 1x2, cursor 0,1, shape 6-7, code page 866\nŁB\n1F07\n",  // Ł is not 866's
             "mode 3, 999x2, cursor 0,1, shape 6-7\n",
         })
        EXPECT_FALSE(parsedump(bad, back)) << bad;
}

TEST_F(Pictures, ComparisonCountsAndMarksTheDifferencesOverNoGlyph) {
    Screen a = blank(), b = blank();
    a.cursorshown = b.cursorshown = true;
    a.cursorstart = b.cursorstart = 6;
    a.cursorend = b.cursorend = 7;
    int cells = -1;
    comparison(a, b, *font, Look{}, cells);
    EXPECT_EQ(cells, 0);
    put(b, 3, 4, 'x', 0x07);
    put(b, 24, 79, ' ', 0x70);  // the same character in another colour
    b.cursorcol = 1;            // the cursor moved: both of its places differ
    const Picture p = comparison(a, b, *font, Look{}, cells);
    EXPECT_EQ(cells, 4);
    const int top = 32, bx = 8 + 720 + 16, third = top + 400 + 8 + 16 + 8;
    EXPECT_EQ(p.width, 8 + 720 + 16 + 720 + 8);
    EXPECT_EQ(p.height, third + 400 + 8);
    // Above the column and beside the row, in both screens; the neighbours unmarked.
    const Rgb marker = p.rgb(8 + 4 * 9 + 4, top - 3);
    for (const Rgb& c : vgapalette) EXPECT_NE(c, marker);
    EXPECT_EQ(p.rgb(bx + 4 * 9 + 4, top - 3), marker);
    EXPECT_EQ(p.rgb(8 - 3, top + 3 * 16 + 8), marker);
    EXPECT_EQ(p.rgb(bx - 3, top + 3 * 16 + 8), marker);
    EXPECT_NE(p.rgb(8 + 5 * 9 + 4, top - 3), marker);
    EXPECT_NE(p.rgb(8 - 3, top + 4 * 16 + 8), marker);
    // No marker over any cell of either screen: the glyphs are as render draws them.
    const Picture want = render(a, *font, Look{Phosphor::green, true}),
                  got = render(b, *font, Look{Phosphor::green, true});
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 720; x++) {
            ASSERT_EQ(p.rgb(8 + x, top + y), want.rgb(x, y)) << x << "," << y;
            ASSERT_EQ(p.rgb(bx + x, top + y), got.rgb(x, y)) << x << "," << y;
        }
    // The third panel: the changed cells as they are now, the rest the backdrop.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 9; x++)
            EXPECT_EQ(p.rgb(bx + 4 * 9 + x, third + 3 * 16 + y), got.rgb(4 * 9 + x, 3 * 16 + y));
    EXPECT_EQ(p.rgb(bx + 79 * 9 + 4, third + 24 * 16 + 8), got.rgb(79 * 9 + 4, 24 * 16 + 8));
    EXPECT_EQ(p.rgb(bx + 5 * 9 + 4, third + 3 * 16 + 8), p.rgb(2, 2));
}

// A PNG read back by libpng, as RGB.
std::vector<uint8_t> readpng(const fs::path& file, int& width, int& height) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
    width = int(img.width);
    height = int(img.height);
    return rgb;
}

bool samepixels(const std::vector<uint8_t>& rgb, const Picture& p) {
    if (rgb.size() != size_t(p.width) * size_t(p.height) * 3) return false;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const Rgb c = p.rgb(x, y);
            const uint8_t* q = &rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            if (q[0] != c.r || q[1] != c.g || q[2] != c.b) return false;
        }
    return true;
}

TEST_F(Pictures, PngCommandWritesTheScreenBesideTheDump) {
    const fs::path a = scratch("a.png"), b = scratch("b.png"), c = scratch("c.png");
    Script s = Script::parse("picture cursor\nat 5\npng " + a.string() + "\ndump\npicture amber\nat 7.5\npng " +
                             b.string() + "\nat 100\npng " + c.string() + "\n");
    EXPECT_TRUE(s.look.cursor);
    HeadlessHost host(s);
    const Transcript t = host.run(windemo);
    ASSERT_GE(t.dumps.size(), 1u);
    Screen screen;
    ASSERT_TRUE(parsedump(t.dumps[0], screen));
    int w = 0, h = 0;
    const auto rgb = readpng(a, w, h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 400);
    EXPECT_TRUE(samepixels(rgb, render(screen, *font, Look{Phosphor::amber, true})));
    EXPECT_TRUE(fs::exists(b));
    // Asked for after the program ended: the screen it left.
    Screen end;
    ASSERT_TRUE(parsedump(t.dumps.back(), end));
    EXPECT_TRUE(samepixels(readpng(c, w, h), render(end, *font, Look{Phosphor::amber, true})));
    EXPECT_EQ(t.text.find("png"), std::string::npos);  // pictures are not part of the transcript
    for (const auto& f : {a, b, c}) fs::remove(f);

    // An unwritable picture stops the run with the reason.
    HeadlessHost bad(Script::parse("at 1\npng /nonexistent/dir/x.png\n"));
    EXPECT_THROW(bad.run(windemo), PictureError);
}

TEST_F(Pictures, PictureCommandsRefuseWhatTheyCannotDo) {
    for (const char* bad : {"png", "record   ", "picture", "picture purple", "picture cursor mauve"}) {
        try {
            Script::parse(std::string("at 1\n") + bad + "\n");
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("script line 2: ", 0), 0u) << e.what();
        }
    }
    const Script s = Script::parse("png  my screen.png  \nrecord a.gif\npicture white nocursor");
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].file, "my screen.png");
    EXPECT_EQ(s.events[1].kind, ScriptEvent::record);
    EXPECT_EQ(s.look.phosphor, Phosphor::white);
}

// An animated GIF composed frame by frame as a viewer shows it, with each frame's
// start in hundredths of a second.
struct Shown {
    int start;
    std::vector<uint8_t> canvas;
};

std::vector<Shown> playgif(const fs::path& file, int& width, int& height, std::vector<Rgb>& palette) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &err);
    if (!gif) return {};
    std::vector<Shown> out;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
        width = gif->SWidth;
        height = gif->SHeight;
        for (int i = 0; i < gif->SColorMap->ColorCount; i++) {
            const GifColorType c = gif->SColorMap->Colors[i];
            palette.push_back({c.Red, c.Green, c.Blue});
        }
        std::vector<uint8_t> canvas(size_t(width * height), 0xFF);
        int at = 0;
        for (int i = 0; i < gif->ImageCount; i++) {
            const SavedImage& im = gif->SavedImages[i];
            GraphicsControlBlock gcb{};
            DGifSavedExtensionToGCB(gif, i, &gcb);
            const GifImageDesc& d = im.ImageDesc;
            for (int y = 0; y < d.Height; y++)
                for (int x = 0; x < d.Width; x++)
                    canvas[size_t((d.Top + y) * width + d.Left + x)] = im.RasterBits[y * d.Width + x];
            out.push_back({at, canvas});
            at += gcb.DelayTime;
        }
        out.push_back({at, {}});  // the end
    }
    DGifCloseFile(gif, &err);
    return out;
}

TEST_F(Pictures, RecordShowsEveryScreenAtItsTime) {
    const fs::path gif = scratch("run.gif");
    std::string script = "record " + gif.string() + "\n";
    const double times[] = {1, 3, 5, 7.5, 10.5, 11.5, 12.5};
    for (const double t : times) script += "at " + std::to_string(t) + "\ndump\n";
    HeadlessHost host(Script::parse(script));
    const Transcript t = host.run(windemo);
    ASSERT_EQ(t.dumps.size(), std::size(times) + 1);
    int w = 0, h = 0;
    std::vector<Rgb> palette;
    const auto shown = playgif(gif, w, h, palette);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 400);
    ASSERT_EQ(palette.size(), 16u);  // the 16 colours, so nothing is dithered
    for (int i = 0; i < 16; i++) EXPECT_EQ(palette[size_t(i)], vgapalette[i]);
    // The frame on show at each dump's time is that dump's screen.
    for (size_t k = 0; k < std::size(times); k++) {
        const int cs = int(times[k] * 100);
        size_t i = 0;
        while (i + 2 < shown.size() && shown[i + 1].start <= cs) i++;
        Screen screen;
        ASSERT_TRUE(parsedump(t.dumps[k], screen));
        EXPECT_EQ(shown[i].canvas, render(screen, *font).pixels) << "at " << times[k] << " s";
    }
    // The run's end is the last frame, and the animation lasts as long as the run.
    Screen end;
    ASSERT_TRUE(parsedump(t.dumps.back(), end));
    EXPECT_EQ(shown[shown.size() - 2].canvas, render(end, *font).pixels);
    EXPECT_GE(shown.back().start, int(t.elapsed / 10000));
    fs::remove(gif);
}

// The headless host draws in the font of the page the PC is on: the one it starts on,
// and the one the program switches to while it runs, picture and animation alike.
TEST_F(Pictures, PicturesFollowTheCodePageThePcIsOn) {
    const fs::path a = scratch("cyrillic.png"), b = scratch("greek.png"), gif = scratch("pages.gif");
    Script s = Script::parse("record " + gif.string() + "\nat 1\npng " + a.string() +
                             "\nat 1.5\nkey Enter\nat 2\npng " + b.string() + "\n");
    s.start.codepage = 866;
    const uint8_t name[] = {0x97, 0xA0, 0xA9, 0xAA, 0xAE, 0xA2};  // Чайков in 866, Σωκράτ in 737
    HeadlessHost host(s);
    host.run([&] {
        vramputchars(0xB800, 0, name, sizeof name);
        Regs r{};
        r.ah = 0x08;
        int86(0x21, r);  // until Enter
        setcodepage(737);
        return 0;
    });
    Screen screen;
    screen.cells.assign(2000, 0x0720);
    for (size_t i = 0; i < sizeof name; i++) screen.cells[i] = uint16_t(0x0700 | name[i]);
    screen.cursorshown = false;
    int w = 0, h = 0;
    for (const auto& [file, page] : {std::pair{a, 866}, std::pair{b, 737}}) {
        Picture want = render(screen, consolefont(page));
        const auto rgb = readpng(file, w, h);
        // The cursor and what else the host has drawn do not matter; the name's cells do.
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 6 * 9; x++) {
                const uint8_t* q = &rgb[(size_t(y) * 720 + size_t(x)) * 3];
                const Rgb c = want.rgb(x, y);
                ASSERT_TRUE(q[0] == c.r && q[1] == c.g && q[2] == c.b) << page << " at " << x << "," << y;
            }
    }
    EXPECT_NE(consolefont(866).bits, consolefont(737).bits);
    std::vector<Rgb> palette;
    EXPECT_GE(playgif(gif, w, h, palette).size(), 3u);  // a frame for each page, and the end
    for (const auto& f : {a, b, gif}) fs::remove(f);
}

TEST(Fonts, EveryKindOfPsfMapsOntoCodePage437) {
    // Glyph patterns no two codes share: scan line 0 holds the code.
    const auto pattern = [](int code, int y) { return uint8_t(y == 0 ? code : code * 7 + y * 13); };
    const auto le32 = [](std::vector<uint8_t>& d, uint32_t v) {
        for (int i = 0; i < 4; i++) d.push_back(uint8_t(v >> (8 * i)));
    };
    struct Case {
        int version;
        bool table, reversed, gzipped;
        int glyphs;
    };
    const Case cases[] = {
        {1, false, false, false, 256}, {1, true, true, true, 256},  {1, true, true, false, 512},
        {2, false, false, true, 300},  {2, true, true, false, 256}, {2, true, true, true, 256},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "PSF " << k.version << (k.table ? " with a table" : "")
                                        << (k.gzipped ? ", gzipped" : ""));
        // Glyph g holds code (reversed ? 255 - g : g); the table says so.
        const auto codeof = [&](int g) { return k.reversed ? 255 - g : g; };
        std::vector<uint8_t> d;
        if (k.version == 1) {
            d = {0x36, 0x04, uint8_t((k.glyphs == 512 ? 1 : 0) | (k.table ? 2 : 0)), 16};
        } else {
            le32(d, 0x864AB572);
            for (const uint32_t v : {0u, 32u, k.table ? 1u : 0u, uint32_t(k.glyphs), 16u, 16u, 8u}) le32(d, v);
        }
        for (int g = 0; g < k.glyphs; g++)
            for (int y = 0; y < 16; y++) d.push_back(pattern(g < 256 ? codeof(g) : 0x55, y));
        if (k.table)
            for (int g = 0; g < k.glyphs; g++) {
                const char32_t u = g < 256 ? cp437[size_t(codeof(g))] : U'\u4E00';
                if (k.version == 1) {
                    d.push_back(uint8_t(u));
                    d.push_back(uint8_t(u >> 8));
                    d.insert(d.end(), {0xFE, 0xFF, 0x41, 0x00});  // a sequence, skipped
                    d.insert(d.end(), {0xFF, 0xFF});
                } else {
                    std::string s;
                    pututf8(s, u);
                    d.insert(d.end(), s.begin(), s.end());
                    d.insert(d.end(), {0xFE, 'A', 0xFF});
                }
            }
        const fs::path file = scratch(k.gzipped ? "font.psf.gz" : "font.psf");
        if (k.gzipped) {
            gzFile out = gzopen(file.c_str(), "wb");
            gzwrite(out, d.data(), unsigned(d.size()));
            gzclose(out);
        } else {
            std::FILE* out = std::fopen(file.c_str(), "wb");
            std::fwrite(d.data(), 1, d.size(), out);
            std::fclose(out);
        }
        const Font f = readpsf(file.string());
        ASSERT_EQ(f.height, 16);
        for (int c = 0; c < 256; c++) {
            // With a table, code 0 is drawn as the font's blank.
            const int want = k.table && c == 0 ? ' ' : c;
            for (int y = 0; y < 16; y++) ASSERT_EQ(f.glyph(uint8_t(c))[y], pattern(want, y)) << "code " << c;
        }
        fs::remove(file);
    }
}

TEST(Fonts, RefusedWithTheReason) {
    std::vector<uint8_t> psf1 = {0x36, 0x04, 0x02, 16};
    psf1.resize(4 + 256 * 16);
    for (int g = 0; g < 256; g++) {  // the table names 'B' twice and 'A' never
        const char32_t u = g == 'A' ? U'B' : cp437[size_t(g)];
        psf1.insert(psf1.end(), {uint8_t(u), uint8_t(u >> 8), 0xFF, 0xFF});
    }
    std::vector<uint8_t> psf2 = {0x72, 0xB5, 0x4A, 0x86};
    for (const uint32_t v : {0u, 32u, 0u, 256u, 16u, 16u, 9u})
        for (int i = 0; i < 4; i++) psf2.push_back(uint8_t(v >> (8 * i)));
    psf2.resize(32 + 256 * 16);
    std::vector<uint8_t> few = psf2;
    few[28] = 8;    // 8 dots wide
    few[16] = 100;  // 100 glyphs and no table
    few[17] = 0;
    struct Case {
        std::vector<uint8_t> data;
        const char* says;
    };
    const Case cases[] = {
        {{}, "not a PSF font"},
        {{'P', 'K', 3, 4, 0, 0, 0, 0}, "not a PSF font"},
        {std::vector<uint8_t>(psf1.begin(), psf1.begin() + 1000), "truncated"},
        {psf1, "not a code page 437 font: no glyph for U+0041 (code 0x41)"},
        {psf2, "9 dots wide"},
        {few, "fewer than 256 glyphs"},
    };
    for (const Case& k : cases) {
        try {
            parsepsf(k.data, "f.psf");
            ADD_FAILURE() << "taken: " << k.says;
        } catch (const FontError& e) {
            EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("f.psf: ", 0), 0u);
        }
    }
    try {
        readpsf("/nonexistent/default8x16.psf.gz");
        ADD_FAILURE() << "a missing font read";
    } catch (const FontError& e) {
        EXPECT_NE(std::string(e.what()).find("console-data"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tesk
