// Pictures of any video memory: random cells on every adapter, row count and mode,
// with random cursor bytes and, now and then, a BIOS data area of random geometry.
// Each picture must have the size its screen gives, use only its own colours and
// show each sampled cell's dot as the font and the attribute say, and the screen's
// dump must read back as the same screen. The console-font and dump readers take
// the raw input too. Nothing may touch memory it does not own (run it under the
// sanitizers).
//
// From CTest, bounded: picture_fuzz 150 1 (runs, seed: a failure repeats).
// Longer by hand, from the build directory:
//     tests/picture_fuzz 100000 12345
// With libFuzzer (built in the asan preset when clang supports it):
//     tests/picture_libfuzzer -max_len=9000 -max_total_time=600 CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <tesk/host/base/dump.h>
#include <tesk/host/headless/headless.h>
#include <tesk/host/picture/picture.h>
#include <tesk/host/picture/psf.h>
#include <tesk/pc/biosdata.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace {

using namespace tesk;

[[noreturn]] void fail(const char* what, const Screen& s) {
    std::fprintf(stderr, "picture_fuzz: %s (%dx%d, %s)\n", what, s.rows, s.columns, s.mono ? "mono" : "colour");
    std::abort();
}

bool same(const Screen& a, const Screen& b) {
    return a.rows == b.rows && a.columns == b.columns && a.mono == b.mono && a.cells == b.cells &&
           a.cursorshown == b.cursorshown &&
           (!a.cursorshown || (a.cursorrow == b.cursorrow && a.cursorcol == b.cursorcol &&
                               a.cursorstart == b.cursorstart && a.cursorend == b.cursorend));
}

// Input bytes, read in turn; zeros once they run out.
struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

void check(Bytes in) {
    const Font& font = consolefont(437);
    StartState st;
    const uint8_t how = in.next();
    st.adapter = how % 3 == 0 ? Adapter::mono : how % 3 == 1 ? Adapter::cga : Adapter::ega;
    if (st.adapter == Adapter::mono) st.mode = 7;
    else st.mode = uint8_t("\x00\x01\x02\x03"[how >> 2 & 3]);
    if (st.adapter == Adapter::ega) st.rows = uint8_t("\x19\x2b\x32\x19"[how >> 4 & 3]);
    HeadlessHost host{Script{}};
    host.runwith([&] {
        pcreset(st);
        const uint16_t seg = st.adapter == Adapter::mono ? 0xB000 : 0xB800;
        for (uint32_t off = 0; off < 0x8000 && in.at < in.size; off++) pokeb(seg, uint16_t(off), in.next());
        pokeb(bda::segment, bda::cursorstart, in.next());
        pokeb(bda::segment, bda::cursorend, in.next());
        pokeb(bda::segment, bda::cursorpos, in.next());
        pokeb(bda::segment, bda::cursorpos + 1, in.next());
        if (how & 0x40) {
            // Geometry no mode set gives: anything the data area can hold.
            pokeb(bda::segment, bda::columns, in.next());
            pokeb(bda::segment, bda::rowsminus1, in.next());
            poke(bda::segment, bda::pageoffset, uint16_t(in.next() << 8 | in.next()));
        }
        const Screen s = screennow();
        Look look;
        look.cursor = how & 0x80;
        look.phosphor = Phosphor(in.next() % 3);
        const Picture p = render(s, font, look);
        const int xs = s.columns <= 40 ? 2 : 1;
        if (p.width != s.columns * celldots * xs || p.height != s.rows * font.height) fail("wrong size", s);
        if (p.pixels.size() != size_t(p.width) * size_t(p.height)) fail("wrong pixel count", s);
        for (const uint8_t v : p.pixels)
            if (v >= p.palette.size()) fail("a colour outside the palette", s);
        // A few cells dot for dot, away from the cursor.
        for (int k = 0; k < 8 && s.rows && s.columns; k++) {
            const int r = in.next() % s.rows, c = in.next() % s.columns, y = in.next() % font.height;
            if (look.cursor && s.cursorshown && r == s.cursorrow && c == s.cursorcol) continue;
            const uint16_t cell = s.cell(r, c);
            const uint8_t a = uint8_t(cell >> 8);
            const bool on = font.glyph(uint8_t(cell))[y] & 0x80;
            uint8_t want;
            if (!s.mono) want = on ? a & 15 : a >> 4 & 7;
            else if ((a & 0x77) == 0) want = 0;
            else if ((a & 0x77) == 0x70) want = on ? 0 : 1;
            else want = (on || ((a & 7) == 1 && y == font.height - 1)) ? (a & 8 ? 2 : 1) : 0;
            if (p.at(c * celldots * xs, r * font.height + y) != want) fail("a dot unlike its glyph", s);
        }
        Screen back;
        if (!parsedump(screendump(), back) || !same(back, s)) fail("the dump reads back as another screen", s);
    });
    // The readers take anything.
    const std::vector<uint8_t> raw(in.data, in.data + in.size);
    try {
        const Font f = parsepsf(raw, "input");
        if (f.height < 1 || f.height > 32 || f.bits.size() != 256 * size_t(f.height)) std::abort();
    } catch (const FontError&) {}
    Screen ignored;
    parsedump(std::string(raw.begin(), raw.end()), ignored);
}

}  // namespace

#ifdef TESK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check({data, size});
    return 0;
}
#else
int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::atol(argv[1]) : 150;
    std::mt19937 rng(argc > 2 ? uint32_t(std::atol(argv[2])) : 1u);
    try {
        consolefont(437);
    } catch (const FontError& e) {
        std::fprintf(stderr, "picture_fuzz: %s\n", e.what());
        return 77;
    }
    for (long run = 0; run < runs; run++) {
        // Whole screens of cells, or a font-sized or dump-sized input now and then.
        std::vector<uint8_t> bytes(rng() % 4 ? 8200 + rng() % 800 : rng() % 9000);
        for (auto& b : bytes) b = uint8_t(rng());
        if (run % 7 == 0 && bytes.size() >= 4) {
            bytes[0] = 0x36;  // a PSF 1 header, to reach past the magic
            bytes[1] = 0x04;
        }
        check({bytes.data(), bytes.size()});
    }
    std::printf("%ld screens drawn as their cells say\n", runs);
    return 0;
}
#endif
