// The cursor, the viewport and clearing.
#include "tests/console/fixture.h"

namespace tesk {
namespace {

// Each test hands run a lambda that calls coninit(0) on a fresh headless machine, drives one
// console routine and compares the result with a table or a computed screen. Three things are read
// back: the position and viewport kept in console, the hardware cursor, and the video cells.
// Because run resets both the machine and console's globals, the cases of a table cannot influence
// one another. Expected screens start from the same pattern the machine starts with, so a write
// outside the cleared area shows up as a difference.
class Cursor : public ConsoleTest {};

// The arguments are relative to the viewport: each is cut to 16 bits, reduced modulo the view's
// width or height and added to its left or top. In columns 10-19 and rows 5-9, x 12 gives 10 + 12
// % 10 = 12 and y 7 gives 5 + 7 % 5 = 7.
TEST_F(Cursor, GotoWrapsInsideTheViewport) {
    struct Case {
        Viewport view;
        int x, y;
        // The expected position is absolute on the screen and in row, column order, the reverse of
        // x, y.
        int16_t row, column;
    };
    const Case cases[] = {
        {{0, 79, 0, 24}, 80, 0, 0, 0},
        {{0, 79, 0, 24}, 5, 30, 5, 5},
        {{0, 79, 0, 24}, 79, 24, 24, 79},
        {{10, 19, 5, 9}, 0, 0, 5, 10},
        {{10, 19, 5, 9}, 12, 7, 7, 12},
        {{10, 19, 5, 9}, 65536 + 3, 0, 5, 13},  // only 16 bits count
        // Signed 16-bit remainders: below zero they land left of or above the viewport.
        {{10, 19, 5, 9}, -1, -6, 4, 9},
        {{10, 19, 5, 9}, 32768, 0, 5, 2},  // -32768 % 10 is -8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " in " << c.view.left << "-" << c.view.right);
        run([&] {
            coninit(0);
            // Assigned directly, so the result depends on congoto's arithmetic and not on what
            // consetview accepts.
            console.viewport = c.view;
            congoto(c.x, c.y);
            EXPECT_EQ(console.row, c.row);
            EXPECT_EQ(console.column, c.column);
            EXPECT_EQ(hardcursor().row, uint8_t(c.row));
            EXPECT_EQ(hardcursor().col, uint8_t(c.column));
        });
    }
}

// With tracking at 0, congoto moves only the logical position in console. consynccursor copies
// that position to the hardware whatever the flag says.
TEST_F(Cursor, HardwareCursorFollowsOnlyWhileTracking) {
    run([] {
        coninit(0);
        console.tracking = 0;
        // A place that is neither home nor the target of congoto below, so a hardware move by
        // congoto would be noticed.
        sethardcursor(20, 70);
        congoto(3, 4);
        EXPECT_EQ(console.row, 4);
        EXPECT_EQ(console.column, 3);
        EXPECT_EQ(hardcursor().row, 20);
        EXPECT_EQ(hardcursor().col, 70);
        consynccursor();
        EXPECT_EQ(hardcursor().row, 4);
        EXPECT_EQ(hardcursor().col, 3);
    });
}

TEST_F(Cursor, SyncUsesPageZeroAndShapeLeavesTheNormalShape) {
    StartState start = machine();
    // The displayed page starts at 0x1000 rather than 0, so writing to page 0's cursor can be told
    // from writing to the displayed page's.
    start.pageoffset = 0x1000;
    run(
        [] {
            coninit(0);
            console.row = 11;
            console.column = 22;
            consynccursor();
            EXPECT_EQ(peekb(0x40, 0x50), 22);  // page 0's cursor in the BIOS data area
            EXPECT_EQ(peekb(0x40, 0x51), 11);
            conshape(1, 14);
            EXPECT_EQ(hardcursor().start, 1);
            EXPECT_EQ(hardcursor().end, 14);
            // The shape stored in console stays 6-7 while the hardware has 1-14, so these fields
            // cannot be read as the current shape.
            EXPECT_EQ(console.cursorstart, 6);
            EXPECT_EQ(console.cursorend, 7);
        },
        start);
}

// Edges are first clamped to columns 0-79 and rows 0-24, and the outcome must then span at least
// two columns and two rows. So 0,0,1,1 is accepted as it is, while 79,0,120,10 becomes columns
// 79-79 and is replaced by the fallback view, with one bell.
TEST_F(Cursor, SetViewClampsOrFallsBackWithABell) {
    struct Case {
        int l, t, r, b;
        Viewport view;
        int bells;
    };
    const Viewport fallback{1, 78, 1, 23};
    const Case cases[] = {
        {-5, -5, 100, 100, {0, 79, 0, 24}, 0}, {0, 0, 1, 1, {0, 1, 0, 1}, 0}, {10, 5, 30, 8, {10, 30, 5, 8}, 0},
        {10, 5, 10, 20, fallback, 1},          {10, 5, 30, 5, fallback, 1},   {30, 8, 10, 5, fallback, 1},
        {79, 0, 120, 10, fallback, 1},  // clamped to one column
        {0, 24, 10, 40, fallback, 1},   // clamped to one row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        const Transcript t = run([&] {
            coninit(0);
            // This position lies outside several of the views set next, such as 0-1 by 0-1, and
            // must survive them.
            congoto(40, 12);
            consetview(c.l, c.t, c.r, c.b);
            int16_t l, t2, r, b;
            // congetview returns left, top, right, bottom, whereas Viewport is initialized as
            // left, right, top, bottom.
            congetview(&l, &t2, &r, &b);
            EXPECT_EQ(l, c.view.left);
            EXPECT_EQ(t2, c.view.top);
            EXPECT_EQ(r, c.view.right);
            EXPECT_EQ(b, c.view.bottom);
            EXPECT_EQ(console.row, 12) << "the cursor does not move";
            EXPECT_EQ(console.column, 40);
        });
        EXPECT_EQ(bells(t), c.bells);
        EXPECT_EQ(t.output, "") << "the bell goes to the console, not to standard output";
    }
}

// conclear blanks 25 rows of 80 even when the machine shows 43, so cells 2000 to 3439 keep their
// pattern. It also drops the current viewport for the full 25-row one and homes the cursor.
TEST_F(Cursor, ClearIsAlways2000CellsOnTheFullView) {
    StartState start = machine();
    start.rows = 43;
    // machine() supplies only 2000 cells, too few for 43 rows.
    start.screen = patternscreen(43 * 80);
    run(
        [] {
            coninit(0);
            consetview(10, 5, 30, 8);
            console.attribute = 0x4E;
            conclear();
            const Cells after = screen(43);
            const Cells before = patternscreen(43 * 80);
            for (size_t i = 0; i < after.size(); i++)
                ASSERT_EQ(after[i], i < 2000 ? blank(0x4E) : before[i]) << "cell " << i;
            EXPECT_EQ(console.viewport.left, 0);
            EXPECT_EQ(console.viewport.right, 79);
            EXPECT_EQ(console.viewport.top, 0);
            EXPECT_EQ(console.viewport.bottom, 24);
            EXPECT_EQ(console.row, 0);
            EXPECT_EQ(console.column, 0);
            EXPECT_EQ(hardcursor().row, 0);
            EXPECT_EQ(hardcursor().col, 0);
        },
        start);
}

// The cells a clear should have blanked, in a 10-column viewport on rows 5-9.
struct ClearCase {
    const char* name;
    // A plain function pointer lets one table drive both conclreol and conclreos.
    void (*clear)();
    int16_t row, column;
    std::vector<std::pair<int, int>> blanked;  // (row, first column) runs to the right edge
};

TEST_F(Cursor, ClearToEndOfLineAndOfView) {
    const ClearCase cases[] = {
        {"line, mid-row", conclreol, 6, 14, {{6, 14}}},
        {"line, right column: one cell", conclreol, 6, 19, {{6, 19}}},
        {"line, right of the viewport: nothing", conclreol, 6, 25, {}},
        {"view, mid-view", conclreos, 6, 14, {{6, 14}, {7, 10}, {8, 10}, {9, 10}}},
        {"view, last row: the rest of it", conclreos, 9, 12, {{9, 12}}},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            coninit(0);
            consetview(10, 5, 19, 9);
            console.attribute = 0x3A;
            // Set directly because congoto could not produce the case right of the viewport: x 25
            // in columns 10-19 would wrap to column 15.
            console.row = c.row;
            console.column = c.column;
            c.clear();
            // The whole screen is compared, so cells left of the start, outside the view or on
            // other rows must be untouched. The run {7, 10}, for example, covers cells 570 to 579.
            Cells want = patternscreen();
            for (const auto& [r, from] : c.blanked)
                for (int k = from; k <= 19; k++) want[size_t(r * 80 + k)] = blank(0x3A);
            EXPECT_EQ(screen(), want);
            EXPECT_EQ(console.row, c.row);
            EXPECT_EQ(console.column, c.column);
        });
    }
}

// Unlike conclear, conclearview keeps to the viewport: 5 rows of 10 cells are blanked and the
// cursor goes to the view's own corner, row 5, column 10.
TEST_F(Cursor, ClearViewBlanksItAndHomes) {
    run([] {
        coninit(0);
        consetview(10, 5, 19, 9);
        console.attribute = 0x2B;
        // Puts the cursor at row 8, column 14, away from the corner, so that homing is visible.
        congoto(4, 3);
        conclearview();
        Cells want = patternscreen();
        for (int r = 5; r <= 9; r++)
            for (int k = 10; k <= 19; k++) want[size_t(r * 80 + k)] = blank(0x2B);
        EXPECT_EQ(screen(), want);
        EXPECT_EQ(console.row, 5);
        EXPECT_EQ(console.column, 10);
    });
}

}  // namespace
}  // namespace tesk
