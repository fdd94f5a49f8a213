// The modelled PC: the services' results that the toolkit relies on.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <tesk/host/base/keys.h>
#include "tests/video/fixture.h"

namespace tesk {
namespace {

using Platform = Machine;

Regs call(uint8_t intno, uint8_t ah, uint8_t al = 0) {
    Regs r;
    r.ah = ah;
    r.al = al;
    int86(intno, r);
    return r;
}

TEST_F(Platform, ModeSetClearsHomesAndSetsTheBiosData) {
    vidputcell('X', 3, 3, 0x1F, &vidinfo);
    Regs r;
    r.ah = 2;
    r.dh = 10;
    r.dl = 20;
    int86(0x10, r);
    call(0x10, 0x00, 1);
    EXPECT_EQ(call(0x10, 0x0F).al, 1);
    EXPECT_EQ(call(0x10, 0x0F).ah, 40);
    const Regs cur = call(0x10, 0x03);
    EXPECT_EQ(cur.dh, 0);
    EXPECT_EQ(cur.dl, 0);
    EXPECT_EQ(peek(0xB800, (3 * 80 + 3) * 2), 0x0720);
    call(0x10, 0x00, 7);  // not a mode a colour adapter has: nothing happens
    EXPECT_EQ(call(0x10, 0x0F).al, 1);
}

TEST_F(Platform, CursorShapeAndPositionRoundTrip) {
    Regs r;
    r.ah = 1;
    r.ch = 0x20;
    r.cl = 7;
    int86(0x10, r);
    r = Regs{};
    r.ah = 2;
    r.dh = 24;
    r.dl = 79;
    int86(0x10, r);
    const Regs got = call(0x10, 3);
    EXPECT_EQ(got.cx(), 0x2007);
    EXPECT_EQ(got.dx(), 0x184F);
    EXPECT_TRUE(screengeometry().cursorhidden);
}

TEST_F(Platform, EgaTestAnswersOnlyOnEga) {
    for (const auto a : {Adapter::ega, Adapter::cga, Adapter::mono}) {
        StartState s;
        s.adapter = a;
        start(s);
        Regs r;
        r.ah = 0x12;
        r.bl = 0x10;
        int86(0x10, r);
        EXPECT_EQ(r.bl != 0x10, a == Adapter::ega);
    }
}

TEST_F(Platform, ExtendedKeysArriveAsZeroThenScan) {
    pushkey(keystroke::fkey(1));
    pushkey(keystroke::enter);
    EXPECT_EQ(call(0x21, 0x0B).al, 0xFF);
    EXPECT_EQ(call(0x21, 0x08).al, 0);
    EXPECT_EQ(call(0x21, 0x0B).al, 0xFF);  // the scan code is still to come
    EXPECT_EQ(call(0x21, 0x08).al, 0x3B);
    EXPECT_EQ(call(0x21, 0x08).al, 13);
    EXPECT_EQ(call(0x21, 0x0B).al, 0);
}

TEST_F(Platform, TimeAndDateFromTheHostClock) {
    Script s;
    s.startmicros = 591616800'000000 + 5 * 3600'000000ll + 250000;  // 1988-09-30 15:00:00.25
    HeadlessHost h(s);
    h.runwith([] {
        const Regs t = call(0x21, 0x2C);
        EXPECT_EQ(t.ch, 15);
        EXPECT_EQ(t.cl, 0);
        EXPECT_EQ(t.dh, 0);
        EXPECT_EQ(t.dl, 25);
        const Regs d = call(0x21, 0x2A);
        EXPECT_EQ(d.cx(), 1988);
        EXPECT_EQ(d.dh, 9);
        EXPECT_EQ(d.dl, 30);
        EXPECT_EQ(d.al, 5);  // Friday
    });
}

TEST_F(Platform, TeletypeHandlesControlsAndScrolls) {
    Regs r;
    r.ah = 2;
    r.dh = 24;
    r.dl = 78;
    int86(0x10, r);
    stdputs("ab\bc\ndone");  // wraps at the edge, backspace, newline as CR LF, scrolls
    // "ab" filled the last row and scrolled it up; the backspace stopped at column 0;
    // the newline scrolled again.
    EXPECT_EQ(peek(0xB800, (22 * 80 + 78) * 2) & 0xFF, 'a');
    EXPECT_EQ(peek(0xB800, (22 * 80 + 79) * 2) & 0xFF, 'b');
    EXPECT_EQ(peek(0xB800, (23 * 80 + 0) * 2) & 0xFF, 'c');
    EXPECT_EQ(peek(0xB800, (24 * 80 + 0) * 2) & 0xFF, 'd');
    const Regs cur = call(0x10, 3);
    EXPECT_EQ(cur.dh, 24);
    EXPECT_EQ(cur.dl, 4);
}

TEST_F(Platform, BellGoesToTheHost) {
    HeadlessHost h{Script{}};
    const Transcript t = h.runwith([] {
        Regs r;
        r.ah = 6;
        r.dl = 7;
        int86(0x21, r);
    });
    EXPECT_NE(t.text.find("bell 0.000000"), std::string::npos);
    EXPECT_EQ(peek(0xB800, 0), 0x0720);
}

TEST_F(Platform, SpeakerSoundsWhileTheGateIsOpen) {
    HeadlessHost h{Script{}};
    const Transcript t = h.runwith([] {
        outportb(0x43, 0xB6);
        outportb(0x42, 0xA9);
        outportb(0x42, 0x04);
        outportb(0x61, inportb(0x61) | 3);
        busyloop(100);
        outportb(0x61, inportb(0x61) & ~3);
    });
    EXPECT_NE(t.text.find("note 1000 Hz 1000 us"), std::string::npos) << t.text;
}

TEST_F(Platform, HeapFailsTheChosenAllocationAndResetReleasesAll) {
    void* a = heapalloc(10);
    heapfailat(2);
    void* b = heapalloc(20);
    void* c = heapalloc(30);
    void* d = heapalloc(40);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(heapinuse(), 70u);
    heapfree(b);
    EXPECT_EQ(heapblocks(), 2u);
    pcreset({});
    EXPECT_EQ(heapblocks(), 0u);
}

TEST_F(Platform, OnlyRegularFilesOpen) {
    const auto dir = std::filesystem::temp_directory_path() / "tesk-platform-test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "image";
    std::ofstream(file) << "abc";
    EXPECT_EQ(pcfopen(dir.c_str(), "rb"), nullptr);
    EXPECT_EQ(pcfopen("/dev/zero", "rb"), nullptr);
    EXPECT_EQ(pcfopen((dir / "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(pcfopen(file.c_str(), "w"), nullptr);
    PcFile* f = pcfopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(openfiles(), 1);
    char buf[8];
    EXPECT_EQ(pcfread(buf, 1, 8, f), 3u);
    EXPECT_EQ(pcferror(f), 0);
    pcfclose(f);
    EXPECT_EQ(openfiles(), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(Platform, MemoryWrapsAtOneMebibyte) {
    pokeb(0xFFFF, 0x0010, 0x5A);
    EXPECT_EQ(peekb(0x0000, 0x0000), 0x5A);
}

// Each program on a server has a machine of its own: the pages of it that nothing
// touched must cost no memory, and a reset leaves none of the last program's bytes.
TEST_F(Platform, AResetMachineIsZeroAndTakesMemoryOnlyWhereTouched) {
    pokeb(0x8000, 0x1234, 0x5A);
    start();
    EXPECT_EQ(peekb(0x8000, 0x1234), 0);
    const auto pagesize = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<uintptr_t>(memory()) & ~(pagesize - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(memory()) + (1u << 20) + pagesize - 1) & ~(pagesize - 1);
    std::vector<unsigned char> resident((to - from) / pagesize);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    size_t n = 0;
    for (const unsigned char r : resident) n += r & 1;
    // The vectors and the BIOS data, and the 32 KiB of text pages the mode set cleared:
    // a tenth of it, where clearing it all made every page resident.
    EXPECT_LE(n, resident.size() / 10);
}

}  // namespace
}  // namespace tesk

namespace tesk {
namespace {

void clockread() {
    Regs r;
    r.ah = 0x2C;
    int86(0x21, r);
}

TEST_F(Platform, TypedAheadKeysAreTakenWithoutWaitingOnTheClock) {
    Script s;
    s.type("abcdefghij");
    HeadlessHost h(s);
    int64_t from = 0, to = 0;
    h.runwith([&] {
        call(0x21, 0x08);  // once the program reads its keys...
        from = h.elapsed();
        for (int i = 0; i < 9; i++) {
            clockread();
            clockread();
            call(0x21, 0x08);
        }
        to = h.elapsed();
    });
    EXPECT_LT(to - from, 10'000);  // ...the other nine take well under one tick
}

TEST_F(Platform, KeysNobodyReadsDoNotTurnClockWaitsIntoASpin) {
    Script s;
    s.type("abc");
    HeadlessHost h(s);
    const Transcript t = h.runwith([] {
        for (int i = 0; i < 40; i++) clockread();
    });
    EXPECT_GT(t.elapsed, 30 * 50'000);  // each look waited about a tick
}

}  // namespace
}  // namespace tesk
