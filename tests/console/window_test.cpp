// Framed windows.
#include "tests/console/fixture.h"

namespace tesk {
namespace {

// Checks framewindow cell by cell against a screen built in the test, then checks how text behaves
// inside the window. The first test takes a table of rectangles, lays each expected cleared area
// and frame over a known pattern, and compares the whole screen, the viewport, the cursor and the
// attribute. Its bells are counted from the transcript once the run is over. The second test
// writes past the end of a small window to see what scrolls and what stays.
class Window : public ConsoleTest {};

// Zero-based, with both edges included: 10,5,30,8 spans 21 columns and 4 rows.
struct Rect {
    int left, top, right, bottom;
};

// The frame lies one cell outside the rectangle, cut to the 80 by 25 screen. Where the cut puts it
// on the rectangle's own edge, the view gives up that edge: a window from row 0 is viewed from row
// 1.
TEST_F(Window, Framewindow) {
    struct Case {
        const char* name;
        Adapter adapter;
        Rect args;
        Rect cleared;  // in the caller's attribute
        Rect frame;
        Rect view;
        // One when the window is too narrow to use; the view is then the inside of the full
        // screen.
        int bells;
    };
    const Case cases[] = {
        {"10,5,30,8 on colour", Adapter::ega, {10, 5, 30, 8}, {10, 5, 30, 8}, {9, 4, 31, 9}, {10, 5, 30, 8}, 0},
        {"10,5,30,8 on mono", Adapter::mono, {10, 5, 30, 8}, {10, 5, 30, 8}, {9, 4, 31, 9}, {10, 5, 30, 8}, 0},
        {"the full screen", Adapter::ega, {0, 0, 79, 24}, {0, 0, 79, 24}, {0, 0, 79, 24}, {1, 1, 78, 23}, 0},
        {"beyond the screen", Adapter::ega, {-3, -3, 90, 30}, {0, 0, 79, 24}, {0, 0, 79, 24}, {1, 1, 78, 23}, 0},
        {"on the top row", Adapter::ega, {10, 0, 30, 8}, {10, 0, 30, 8}, {9, 0, 31, 9}, {10, 1, 30, 8}, 0},
        {"one column wide", Adapter::ega, {10, 5, 10, 20}, {1, 1, 78, 23}, {0, 0, 79, 24}, {1, 1, 78, 23}, 1},
        // Accepted as it is, but the frame takes a column at the edge and leaves one inside.
        {"two columns at the left edge", Adapter::ega, {0, 3, 1, 10}, {0, 3, 1, 10}, {0, 2, 2, 11}, {1, 1, 78, 23}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript t = run(
            [&] {
                coninit(0);
                // Distinct values, none equal to the caller's 0x5C, so a cell's attribute shows
                // which entry coloured it: 0x4F is entry 15, 0x4A entry 10.
                for (int i = 0; i < 16; i++) console.palette[i] = int16_t(0x40 + i);
                console.attribute = 0x5C;
                framewindow(c.args.left, c.args.top, c.args.right, c.args.bottom);

                const int fa = c.adapter == Adapter::mono ? 0x4A : 0x4F;
                // Cells not overwritten below must still hold the pattern, so a stray write shows
                // up.
                Cells want = patternscreen();
                auto put = [&](int r, int k, uint16_t v) { want[size_t(r * 80 + k)] = v; };
                for (int r = c.cleared.top; r <= c.cleared.bottom; r++)
                    for (int k = c.cleared.left; k <= c.cleared.right; k++) put(r, k, blank(0x5C));
                // The frame goes on after the blanks because they can overlap: for the full screen
                // both cover 0,0,79,24.
                const Rect f = c.frame;
                for (int k = f.left + 1; k < f.right; k++) {
                    put(f.top, k, uint16_t(fa << 8 | 205));
                    put(f.bottom, k, uint16_t(fa << 8 | 205));
                }
                for (int r = f.top + 1; r < f.bottom; r++) {
                    put(r, f.left, uint16_t(fa << 8 | 186));
                    put(r, f.right, uint16_t(fa << 8 | 186));
                }
                put(f.top, f.left, uint16_t(fa << 8 | 201));
                put(f.top, f.right, uint16_t(fa << 8 | 187));
                put(f.bottom, f.right, uint16_t(fa << 8 | 188));
                put(f.bottom, f.left, uint16_t(fa << 8 | 200));
                EXPECT_EQ(screen(), want);

                EXPECT_EQ(console.viewport.left, c.view.left);
                EXPECT_EQ(console.viewport.top, c.view.top);
                EXPECT_EQ(console.viewport.right, c.view.right);
                EXPECT_EQ(console.viewport.bottom, c.view.bottom);
                EXPECT_EQ(console.row, c.view.top);
                EXPECT_EQ(console.column, c.view.left);
                EXPECT_EQ(hardcursor().row, c.view.top);
                EXPECT_EQ(hardcursor().col, c.view.left);
                EXPECT_EQ(console.attribute, 0x5C) << "the caller's attribute is current again";
                EXPECT_EQ(console.windowfill, 0x5D);
            },
            machine(c.adapter));
        EXPECT_EQ(bells(t), c.bells);
    }
}

// Letters carry the raw attribute 0x0B, while cells opened by the scroll are coloured through the
// palette.
TEST_F(Window, TextInsideUsesTheCallersAttributeAndScrollsInTheWindow) {
    run([] {
        coninit(0);
        console.attribute = 0x0B;
        framewindow(10, 5, 14, 6);  // five columns, two rows
        writestr("abcdefghijkl");
        // Two rows of five, then a scroll: "fghij" moved up, "kl" on the bottom row.
        EXPECT_EQ(cellat(5, 10), 0x0B66);
        EXPECT_EQ(cellat(5, 14), 0x0B6A);
        EXPECT_EQ(cellat(6, 10), 0x0B6B);
        EXPECT_EQ(cellat(6, 11), 0x0B6C);
        // The rest of the bottom row filled with palette entry 11, as the index names it.
        EXPECT_EQ(cellat(6, 12), uint16_t(console.palette[11] << 8 | 0x20));
        EXPECT_EQ(cellat(4, 10) & 0xFF, 205) << "the frame is not scrolled";
        EXPECT_EQ(cellat(7, 10) & 0xFF, 205);
    });
}

}  // namespace
}  // namespace tesk
