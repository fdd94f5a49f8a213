/*
 * Drives the cell routines of the video library on a modelled PC and reads video memory back by
 * address to see what they did. The fixture resets the machine and detects the adapter into
 * vidinfo, which the routines take as their descriptor. A test that wants another adapter or page
 * fills a StartState and calls start again before it draws, since that replaces both the machine
 * and vidinfo. The later tests look at the access counters instead of the cells, to tell single
 * synchronised accesses from block moves.
 */
#include <array>
#include <cstring>

#include "tests/video/fixture.h"

namespace tesk {
namespace {

using Cells = Machine;

TEST_F(Cells, CountsBelowOneTouchNothing) {
    fillscreen(0x1234);
    uint8_t buf[8];
    std::memset(buf, 0xAA, sizeof buf);
    const uint8_t src[4] = {'x', 0x70, 'y', 0x70};
    // 65536 belongs with the empty counts because its low 16 bits are zero.
    for (const int count : {0, -1, -32768, 65536}) {
        SCOPED_TRACE(count);
        vidputcells(src, 3, 3, count, &vidinfo);
        vidgetcells(buf, 3, 3, count, &vidinfo);
        vidfill('z', 3, 3, 0x1F, count, &vidinfo);
        vidputchars("ab", 3, 3, count, &vidinfo);
        EXPECT_EQ(cellat(3, 3), 0x1234);
        EXPECT_EQ(buf[0], 0xAA);
    }
    // fillscreen has already poked the whole segment, so a zero here also relies on poke staying
    // out of these counters.
    EXPECT_EQ(videostats().blocks + videostats().single, 0u);
}

TEST_F(Cells, RunsContinueOnTheNextRow) {
    // The second cell lies at offset (0 * 80 + 80) * 2 = 160, which is row 1, column 0.
    vidfill('A', 0, 79, 0x1E, 2, &vidinfo);
    EXPECT_EQ(cellat(0, 79), 0x1E41);
    EXPECT_EQ(cellat(1, 0), 0x1E41);
    EXPECT_EQ(cellat(1, 1), 0x0720);
}

TEST_F(Cells, PutcharsKeepsAttributes) {
    vidputcell('a', 2, 10, 0x1F, &vidinfo);
    // The two cells get different attributes, so a routine that spread one attribute over the run
    // would show.
    vidputcell('b', 2, 11, 0x4E, &vidinfo);
    vidputchars("XY", 2, 10, 2, &vidinfo);
    EXPECT_EQ(cellat(2, 10), 0x1F58);
    EXPECT_EQ(cellat(2, 11), 0x4E59);
}

TEST_F(Cells, PutstrWritesUpToTheTerminator) {
    vidputstr("", 4, 0, 0x1F, &vidinfo);
    EXPECT_EQ(cellat(4, 0), 0x0720);
    vidputstr("AB", 4, 0, 0x1F, &vidinfo);
    EXPECT_EQ(cellat(4, 0), 0x1F41);
    EXPECT_EQ(cellat(4, 1), 0x1F42);
    EXPECT_EQ(cellat(4, 2), 0x0720);
    // Longer than one staging block.
    std::string long_(600, 'q');
    vidputstr(long_.c_str(), 5, 0, 0x2A, &vidinfo);
    // The last of the 600 characters is number 599, at row 5 + 7 and column 39; the cell after it
    // must still be blank.
    EXPECT_EQ(cellat(5 + 599 / 80, 599 % 80), 0x2A71);
    EXPECT_EQ(cellat(5 + 600 / 80, 600 % 80), 0x0720);
}

TEST_F(Cells, GetcellHasCharacterLowAttributeHigh) {
    vidputcell(0x41, 7, 7, 0x07, &vidinfo);
    const uint16_t c = vidgetcell(7, 7, &vidinfo);
    EXPECT_EQ(c & 0xFF, 0x41);
    EXPECT_EQ(c >> 8, 0x07);
}

TEST_F(Cells, OnlyTheLowBytesOfArgumentsCount) {
    // Cut to their low bytes the arguments are character 0x41, row 1, column 2 and attribute 0x1F.
    vidputcell(0x141, 256 + 1, 512 + 2, 0x31F, &vidinfo);
    EXPECT_EQ(cellat(1, 2), 0x1F41);
}

TEST_F(Cells, PageOffsetPlacesTheFirstCell) {
    StartState s;
    s.pageoffset = 4096;
    start(s);
    vidputcell('P', 0, 0, 0x07, &vidinfo);
    // Read by absolute offset, because cellat adds vidinfo.pageoffset itself and would follow a
    // wrongly detected one.
    EXPECT_EQ(peek(0xB800, 4096), 0x0750);
}

TEST_F(Cells, OffsetsWrapAtTheEndOfTheSegment) {
    // Only one cell fits below the end of the segment, so the second one, at 0x10000, has to land
    // at offset 0.
    vidinfo.pageoffset = 0xFFFE;
    const uint8_t src[4] = {'1', 0x11, '2', 0x22};
    vidputcells(src, 0, 0, 2, &vidinfo);
    EXPECT_EQ(peek(0xB800, 0xFFFE), 0x1131);
    EXPECT_EQ(peek(0xB800, 0x0000), 0x2232);
    uint8_t back[4] = {};
    vidgetcells(back, 0, 0, 2, &vidinfo);
    EXPECT_EQ(0, std::memcmp(back, src, 4));
    vidfill('f', 0, 0, 0x33, 2, &vidinfo);
    EXPECT_EQ(peek(0xB800, 0x0000), 0x3366);
    vidinfo.pageoffset = 0xFFFF;  // an odd page offset splits a cell at the wrap
    vidfill('g', 0, 0, 0x44, 1, &vidinfo);
    EXPECT_EQ(peekb(0xB800, 0xFFFF), 'g');
    EXPECT_EQ(peekb(0xB800, 0x0000), 0x44);
}

TEST_F(Cells, ClearFillsRowsTimesColumns) {
    StartState s;
    s.rows = 43;
    start(s);
    // The whole segment gets a marker first, so that the cell just past the screen can be seen to
    // survive.
    fillscreen(0x1111);
    vidclear(0x07, &vidinfo);
    EXPECT_EQ(cellat(42, 79), 0x0720);
    // 43 rows of 80 make 3440 cells, numbered 0 to 3439; this is the first one outside.
    EXPECT_EQ(peek(0xB800, 3440 * 2), 0x1111);
    EXPECT_EQ(peek(0xB800, 3439 * 2), 0x0720);
}

// A machine to start with and the descriptor that detection must give for it.
struct DetectCase {
    const char* name;
    Adapter adapter;
    uint8_t mode, rows;
    bool inactive;
    VideoInfo want;
};

TEST_F(Cells, DetectionByAdapter) {
    const DetectCase cases[] = {
        {"cga", Adapter::cga, 3, 25, false, {3, 25, 80, 1, 1, 0, 0xB800}},
        {"cga 40 columns", Adapter::cga, 1, 25, false, {1, 25, 40, 1, 1, 0, 0xB800}},
        {"mono", Adapter::mono, 7, 25, false, {7, 25, 80, 0, 0, 0, 0xB000}},
        {"ega 43", Adapter::ega, 3, 43, false, {3, 43, 80, 1, 0, 0, 0xB800}},
        {"vga 50", Adapter::ega, 2, 50, false, {2, 50, 80, 1, 0, 0, 0xB800}},
        {"ega inactive", Adapter::ega, 3, 25, true, {3, 25, 80, 1, 1, 0, 0xB800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartState s;
        s.adapter = c.adapter;
        s.mode = c.mode;
        s.rows = c.rows;
        s.egainactive = c.inactive;
        // start must come first, as detection asks the machine it has just reset; the result goes
        // into a descriptor of its own rather than vidinfo.
        start(s);
        VideoInfo v;
        viddetect(&v);
        EXPECT_EQ(v.mode, c.want.mode);
        EXPECT_EQ(v.rows, c.want.rows);
        EXPECT_EQ(v.columns, c.want.columns);
        EXPECT_EQ(v.colour, c.want.colour);
        EXPECT_EQ(v.snow, c.want.snow);
        EXPECT_EQ(v.pageoffset, c.want.pageoffset);
        EXPECT_EQ(v.segment, c.want.segment);
    }
}

// Every routine, once with each kind of run, so the counters can be compared.
void everyroutine() {
    uint8_t buf[20] = {};
    // Ten cells of two bytes, the character at the even index and its attribute after it.
    for (int i = 0; i < 20; i += 2) buf[i] = uint8_t('a' + i), buf[i + 1] = 0x1F;
    vidputcells(buf, 1, 0, 10, &vidinfo);           // 10
    vidgetcells(buf, 1, 0, 10, &vidinfo);           // 10
    vidfill('-', 2, 0, 0x70, 10, &vidinfo);         // 10
    vidputchars("abcdefghij", 3, 0, 10, &vidinfo);  // 10
    vidputstr("hello", 4, 0, 0x1E, &vidinfo);       // 5
    vidputcell('x', 5, 0, 0x07, &vidinfo);          // 1
    (void)vidgetcell(5, 0, &vidinfo);               // 1
}

TEST_F(Cells, SnowyAdapterTouchesEachCellInItsOwnRetrace) {
    StartState s;
    s.adapter = Adapter::cga;
    start(s);
    ASSERT_EQ(vidinfo.snow, 1);
    everyroutine();
    vidclear(0x07, &vidinfo);
    vidblankrect(1, 1, 3, 3, 0x70);
    vidbox(1, 1, 3, 3, 0x0F, &vidinfo);
    uint8_t area[18];
    vidsaverect(1, 1, 3, 3, area);
    vidrestrect(1, 1, 3, 3, area);
    const VideoStats st = videostats();
    // 47 cells from everyroutine, 25 * 80 for the clear, 9 for the blanked 3 by 3 square, 8 for
    // the box, whose middle is not drawn, then 9 each for the save and the restore.
    EXPECT_EQ(st.single, 47u + 2000 + 9 + 8 + 9 + 9);
    EXPECT_EQ(st.unsynced, 0u);
    EXPECT_EQ(st.blocks, 0u);
    // A synchronised access needs interrupts off while it waits for the retrace, so they must be
    // on again at the end.
    EXPECT_TRUE(interruptsenabled());
}

TEST_F(Cells, TheModelCatchesAnUnsynchronisedAccess) {
    StartState s;
    s.adapter = Adapter::cga;
    start(s);
    disable();
    // Bit 0 of the status port is set during a retrace. Interrupts are already off, so nothing can
    // come between seeing it and the write.
    while (!(inportb(0x3DA) & 1)) {}
    vramput(0xB800, 0, 0x0741);  // inside a retrace: fine
    vramput(0xB800, 2, 0x0741);  // the same retrace again: snow
    enable();
    vramput(0xB800, 4, 0x0741);  // interrupts on
    EXPECT_EQ(videostats().unsynced, 2u);
}

TEST_F(Cells, WithoutSnowRunsMoveAsBlocks) {
    everyroutine();
    const VideoStats st = videostats();
    EXPECT_EQ(st.blocks, 5u);  // one per run; the two single-cell routines are single accesses
    EXPECT_EQ(st.single, 2u);
    EXPECT_TRUE(interruptsenabled());
    // The fifth letter of "hello" with the attribute given to vidputstr.
    EXPECT_EQ(cellat(4, 4), 0x1E6F);
    // The last of the ten characters from vidputchars, which left the blank screen's attribute 07
    // in place.
    EXPECT_EQ(cellat(3, 9), 0x076A);
}

}  // namespace
}  // namespace tesk
