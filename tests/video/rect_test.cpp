/*
 * Checks the rectangle routines: save, restore, blank and box. Each test starts from a patterned
 * screen, and most take a snapshot of it, so a cell that was missed, moved or wrongly touched
 * shows up in a comparison. Corners are given as top, left, bottom, right, and all four edges
 * belong to the rectangle.
 */
#include <cstring>
#include <vector>

#include "tests/video/fixture.h"

namespace tesk {
namespace {

class Rects : public Machine {
protected:
    // The base has to run first, because vidputcell needs the host and the detected vidinfo.
    void SetUp() override {
        Machine::SetUp();
        // A screen where every cell differs from every other.
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) vidputcell(0x21 + (r * 80 + c) % 90, r, c, (r * 7 + c) % 256, &vidinfo);
    }
    // Row by row, so the cell at r, c is element r * 80 + c.
    std::vector<uint16_t> screen() const {
        std::vector<uint16_t> s;
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) s.push_back(cellat(r, c));
        return s;
    }
};

TEST_F(Rects, SaveAndRestoreRoundTrip) {
    // 40 bytes more than the rectangle needs, to catch a save that runs past its end.
    std::vector<uint8_t> buf(700, 0xEE);
    const auto before = screen();
    vidsaverect(5, 2, 14, 34, buf.data());
    EXPECT_EQ(buf[659], before[14 * 80 + 34] >> 8);
    EXPECT_EQ(buf[660], 0xEE);  // 10 rows of 33 cells fill 660 bytes
    const int width = 33;
    // Cell 2 of the second saved row, at byte 70, is row 5 + 1, column 2 + 2 on the screen.
    EXPECT_EQ(buf[(width + 2) * 2], before[6 * 80 + 4] & 0xFF);
    EXPECT_EQ(buf[(width + 2) * 2 + 1], before[6 * 80 + 4] >> 8);

    vidblankrect(5, 2, 14, 34, 0x1F);
    EXPECT_EQ(cellat(9, 20), 0x1F20);
    vidrestrect(5, 2, 14, 34, buf.data());
    EXPECT_EQ(screen(), before);
}

TEST_F(Rects, SaveAndRestoreWithoutHeapGiveTheSameResult) {
    std::vector<uint8_t> withheap(660), without(660);
    vidsaverect(5, 2, 14, 34, withheap.data());
    // The next allocation fails, so a save that asks for working space has to manage without it.
    heapfailat(1);
    vidsaverect(5, 2, 14, 34, without.data());
    EXPECT_EQ(withheap, without);
    const auto before = screen();
    vidblankrect(5, 2, 14, 34, 0x1F);
    // Armed again for the restore, as a failure is used up by one allocation.
    heapfailat(1);
    vidrestrect(5, 2, 14, 34, without.data());
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(heapblocks(), 0u);
}

TEST_F(Rects, BoxOutline) {
    const auto before = screen();
    vidbox(5, 2, 14, 34, 0x0F, &vidinfo);
    EXPECT_EQ(cellat(5, 2), 0x0FDA);
    EXPECT_EQ(cellat(5, 34), 0x0FBF);
    EXPECT_EQ(cellat(14, 34), 0x0FD9);
    EXPECT_EQ(cellat(14, 2), 0x0FC0);
    for (int c = 3; c <= 33; c++) {
        EXPECT_EQ(cellat(5, c), 0x0FC4);
        EXPECT_EQ(cellat(14, c), 0x0FC4);
    }
    for (int r = 6; r <= 13; r++) {
        EXPECT_EQ(cellat(r, 2), 0x0FB3);
        EXPECT_EQ(cellat(r, 34), 0x0FB3);
        // The inside of the box must keep what was there.
        for (int c = 3; c <= 33; c++) EXPECT_EQ(cellat(r, c), before[r * 80 + c]);
    }
}

TEST_F(Rects, DegenerateBoxes) {
    vidbox(3, 10, 3, 14, 0x07, &vidinfo);  // one row high
    // The corners come out as if drawn clockwise from the top left, the later over the earlier: on
    // one row the bottom pair stays, in one column the top right and the bottom left.
    const uint16_t row[] = {0x07C0, 0x07C4, 0x07C4, 0x07C4, 0x07D9};
    for (int i = 0; i < 5; i++) EXPECT_EQ(cellat(3, 10 + i), row[i]);
    vidbox(10, 40, 13, 40, 0x07, &vidinfo);  // one column wide
    EXPECT_EQ(cellat(10, 40), 0x07BF);
    EXPECT_EQ(cellat(11, 40), 0x07B3);
    EXPECT_EQ(cellat(12, 40), 0x07B3);
    EXPECT_EQ(cellat(13, 40), 0x07C0);
}

TEST_F(Rects, EmptyRectanglesTouchNothing) {
    const auto before = screen();
    std::vector<uint8_t> buf(64, 0xEE);
    // bottom above top, right left of left, and both (whose size would come out positive)
    const int cases[][4] = {{8, 2, 7, 10}, {2, 10, 8, 9}, {8, 10, 6, 7}};
    // The last case has height -1 and width -2, whose product of 2 looks like a real area, so each
    // side has to be tested by itself.
    for (const auto& c : cases) {
        vidblankrect(c[0], c[1], c[2], c[3], 0x1F);
        vidsaverect(c[0], c[1], c[2], c[3], buf.data());
        vidrestrect(c[0], c[1], c[2], c[3], buf.data());
    }
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xEE));
}

TEST_F(Rects, BlankRowsInOrderAcrossTheWholeWidth) {
    vidblankrect(0, 0, 24, 79, 0x4E);
    for (int r = 0; r < 25; r++) EXPECT_EQ(cellat(r, 79), 0x4E20);
}

}  // namespace
}  // namespace tesk
