// Characters, strings with colour escapes, printat and scrolling.
#include <string>

#include "tests/console/fixture.h"

namespace tesk {
namespace {

// Drives the console's character, string and scrolling routines and compares the result with an
// expected screen built from patternscreen(). A test starts the console inside run(), sets
// viewport, cursor and attribute directly or through the console calls, and then makes the call
// under test. Screen comparisons take in the whole page, so a stray write fails as surely as a
// missing one. Where the call ends the program, the checks come after run() returns.
class Output : public ConsoleTest {
protected:
    // A palette whose entries are told apart on the screen.
    static void distinctpalette() {
        for (int i = 0; i < 16; i++) console.palette[i] = int16_t(0x40 + i);
    }
    // The attribute is cut to eight bits and goes in the high byte: cell('x', 0x1F) is 0x1F78.
    static uint16_t cell(uint8_t ch, int attr) { return uint16_t(uint8_t(attr) << 8 | ch); }
};

// Backspace and delete at the left edge go to the last column of the row above, so (7,10) becomes
// (6,19), and stay put in the top-left corner. Delete also blanks the cell it arrives at. Carriage
// return and line feed behave alike: both go to the left edge of the next row.
TEST_F(Output, WritecharAtTheEdges) {
    // Viewport columns 10-19, rows 5-9; attribute 0x1E.
    struct Case {
        const char* name;
        int16_t row, column;
        int ch;
        int16_t torow, tocolumn;
        std::vector<std::pair<int, uint16_t>> cells;  // (screen index, cell) written
    };
    const uint16_t sp = 0x1E20;
    const Case cases[] = {
        {"backspace at the top-left corner", 5, 10, 8, 5, 10, {}},
        {"delete at the top-left corner", 5, 10, 127, 5, 10, {{5 * 80 + 10, sp}}},
        {"backspace at a lower left edge", 7, 10, 8, 6, 19, {}},
        {"delete at a lower left edge", 7, 10, 127, 6, 19, {{6 * 80 + 19, sp}}},
        {"backspace mid-row", 7, 14, 8, 7, 13, {}},
        {"delete mid-row", 7, 14, 0x17F, 7, 13, {{7 * 80 + 13, sp}}},  // only the low byte counts
        {"carriage return", 6, 14, 13, 7, 10, {}},
        {"line feed", 6, 14, 10, 7, 10, {}},
        {"carriage return at the right edge", 6, 19, 13, 7, 10, {}},
        {"a letter", 6, 14, 'A', 6, 15, {{6 * 80 + 14, 0x1E41}}},
        {"a letter in the last column", 7, 19, 'B', 8, 10, {{7 * 80 + 19, 0x1E42}}},
        {"bell is a character", 6, 14, 7, 6, 15, {{6 * 80 + 14, 0x1E07}}},
        {"tab is a character", 6, 14, 9, 6, 15, {{6 * 80 + 14, 0x1E09}}},
        {"code 255", 6, 14, 255, 6, 15, {{6 * 80 + 14, 0x1EFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript t = run([&] {
            coninit(0);
            consetview(10, 5, 19, 9);
            console.attribute = 0x1E;
            // The state holds screen coordinates, not viewport ones, so the rows here run from 5
            // to 9 and the columns from 10 to 19.
            console.row = c.row;
            console.column = c.column;
            writechar(c.ch);
            EXPECT_EQ(console.row, c.torow);
            EXPECT_EQ(console.column, c.tocolumn);
            EXPECT_EQ(hardcursor().row, c.torow);
            EXPECT_EQ(hardcursor().col, c.tocolumn);
            Cells want = patternscreen();
            // A case with an empty list asserts that nothing at all was written.
            for (const auto& [at, v] : c.cells) want[size_t(at)] = v;
            EXPECT_EQ(screen(), want);
        });
        EXPECT_EQ(bells(t), 0);
    }
}

// The viewport rows 5-9, columns 10-19 moved up one, its bottom row blank in fill.
Cells scrolledup(Cells s, uint16_t fill) {
    // Going from the top down, each row is read before it is overwritten. The loop stops at row 8
    // because row 9 has no source row inside the viewport.
    for (int r = 5; r < 9; r++)
        for (int k = 10; k <= 19; k++) s[size_t(r * 80 + k)] = s[size_t((r + 1) * 80 + k)];
    for (int k = 10; k <= 19; k++) s[size_t(9 * 80 + k)] = fill;
    return s;
}

TEST_F(Output, EndingTheBottomLineScrolls) {
    struct Case {
        const char* name;
        int16_t column;
        const char* text;
        int16_t tocolumn;
    };
    const Case cases[] = {
        {"carriage return", 14, "\r", 10},
        {"line feed", 14, "\n", 10},
        {"a letter in the bottom-right cell", 19, "Z", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            coninit(0);
            consetview(10, 5, 19, 9);
            console.attribute = 0x1E;
            console.row = 9;
            console.column = c.column;
            Cells before = patternscreen();
            // The letter lands before the scroll, so it belongs in the image that is moved up and
            // ends in row 8, column 19.
            if (c.text[0] == 'Z') before[9 * 80 + 19] = 0x1E5A;
            writechar(c.text[0]);
            // The freed row is filled with spaces in the current attribute, 0x1E.
            EXPECT_EQ(screen(), scrolledup(before, 0x1E20));
            EXPECT_EQ(console.row, 9);
            EXPECT_EQ(console.column, c.tocolumn);
        });
    }
}

TEST_F(Output, CarriageReturnThenLineFeedEndsTwoLines) {
    run([] {
        coninit(0);
        // congoto takes the column first: this is column 5, row 3. The two characters then end
        // rows 3 and 4, one each.
        congoto(5, 3);
        writestr("\r\n");
        EXPECT_EQ(console.row, 5);
        EXPECT_EQ(console.column, 0);
    });
}

TEST_F(Output, ScrollingASubViewportLeavesEveryOtherCellAlone) {
    struct Case {
        const char* name;
        void (*scroll)();
        // Zero means no window, and the freed row takes the current attribute. Otherwise the value
        // is one more than the attribute the window was opened in: 3 stands for 2, which is looked
        // up in the palette and gives 0x42, while 0x71 stands for 0x70, which is used as it is.
        int16_t windowfill;
        int fillattr;
    };
    // Palette entry i is 0x40 + i.
    const Case cases[] = {
        {"up, no window", scrollup, 0, 0x5C},
        {"down, no window", scrolldown, 0, 0x5C},
        {"up, window opened in attribute 2", scrollup, 3, 0x42},
        {"down, window opened in attribute 15", scrolldown, 16, 0x4F},
        {"up, window opened in 0x70", scrollup, 0x71, 0x70},
        {"down, window opened in 0xF0", scrolldown, 0xF1, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            coninit(0);
            distinctpalette();
            consetview(20, 5, 39, 10);
            congoto(3, 2);
            console.attribute = 0x5C;
            console.windowfill = c.windowfill;
            c.scroll();
            // The function pointer tells the direction, which decides the source row and the freed
            // row below.
            const bool up = c.scroll == scrollup;
            Cells want = patternscreen();
            // A second copy serves as the source, because scrolling down in place from the top
            // would smear row 5 over the rows below it.
            const Cells from = patternscreen();
            for (int r = 5; r <= 10; r++)
                for (int k = 20; k <= 39; k++) {
                    const bool freed = r == (up ? 10 : 5);
                    want[size_t(r * 80 + k)] = freed ? blank(c.fillattr) : from[size_t((up ? r + 1 : r - 1) * 80 + k)];
                }
            EXPECT_EQ(screen(), want);
            EXPECT_EQ(console.row, 7) << "scrolling leaves the cursor alone";
            EXPECT_EQ(console.column, 23);
            // The one block is the screen saved at start-up, so the scroll has released its own
            // buffer.
            EXPECT_EQ(heapblocks(), 1u);
        });
    }
}

TEST_F(Output, ScrollingWithoutMemoryEndsTheProgram) {
    struct Case {
        const char* name;
        void (*call)();
        int status;
        bool wrote;  // an 'x' at the bottom-right before the scroll
    };
    const Case cases[] = {
        {"scrollup", [] { scrollup(); }, 40, false},
        {"scrolldown", [] { scrolldown(); }, 39, false},
        {"writechar at the bottom-right",
         [] {
             // Writing in the last cell of the screen moves the cursor past the bottom row, which
             // calls for a scroll up; hence the same status as scrollup.
             console.row = 24;
             console.column = 79;
             writechar('x');
         },
         40, true},
    };
    toconsole = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the lambda, since the program ends inside it and the comparison has to
        // wait until run() returns.
        Cells before;
        const Transcript t = run([&] {
            coninit(0);
            before = screen();
            if (c.wrote) before[24 * 80 + 79] = cell('x', console.attribute);
            // Set after start-up, so the first allocation to fail is the scroll's own buffer.
            heapfailat(1);
            c.call();
        });
        EXPECT_EQ(t.output, "\a\nTESK: scroll: out of memory\n");
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(screen(), before) << "the screen keeps its contents";
        EXPECT_EQ(console.started, 1) << "the console is not shut down";
    }
}

TEST_F(Output, WritestrEscapes) {
    // Palette entry i is 0x40 + i; the attribute before the string is 0x33.
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint16_t> cells;  // from row 2, column 0
        int attribute;                // current afterwards
    };
    // A caret followed by a selector changes the attribute and takes no cell. Code 0xEA is 234,
    // entry 10, so the 'a' after it is stored as 0x4A61. Before other characters, or at the end of
    // the string, the caret selects entry 0 and the character is still written. The literals are
    // split after the hex escapes because a following 'a' or 'b' would be read as another hex
    // digit.
    const Case cases[] = {
        {"digit selectors", "^1abc^0", {0x4161, 0x4162, 0x4163}, 0x40},
        {"entry 9", "^9x", {0x4978}, 0x49},
        {"codes 234 to 239 are entries 10 to 15",
         "^\xEA"
         "a^\xEF"
         "b",
         {0x4A61, 0x4F62},
         0x4F},
        {"two carets write one", "a^^b", {0x3361, 0x335E, 0x3362}, 0x33},
        {"caret caret digit", "^^1", {0x335E, 0x3331}, 0x33},
        {"caret at the end", "ab^", {0x3361, 0x3362}, 0x40},
        {"caret before a non-selector", "^xy", {0x4078, 0x4079}, 0x40},
        {"caret before 233 and 240", "^\xE9^\xF0", {0x40E9, 0x40F0}, 0x40},
        {"caret before a colon", "^:", {0x403A}, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            coninit(0);
            distinctpalette();
            // 0x33 is not in the palette, so an attribute left alone can be told from one set to
            // entry 0, which is 0x40.
            console.attribute = 0x33;
            congoto(0, 2);
            writestr(c.text.c_str());
            Cells want = patternscreen();
            // Index 160 is row 2, column 0.
            for (size_t i = 0; i < c.cells.size(); i++) want[160 + i] = c.cells[i];
            EXPECT_EQ(screen(), want);
            EXPECT_EQ(console.attribute, c.attribute);
            EXPECT_EQ(console.row, 2);
            EXPECT_EQ(console.column, int16_t(c.cells.size()));
        });
    }
}

TEST_F(Output, CaretBeforeAControlCharacterActsOnIt) {
    run([] {
        coninit(0);
        distinctpalette();
        console.attribute = 0x33;
        congoto(5, 2);
        // The caret selects entry 0, the carriage return still ends row 2, and 'q' appears at the
        // start of row 3 as 0x4071.
        writestr("^\rq");
        EXPECT_EQ(console.attribute, 0x40);
        EXPECT_EQ(cellat(3, 0), 0x4071);
        // Index 165 is row 2, column 5, where a carriage return drawn as a character would have
        // shown.
        EXPECT_EQ(cellat(2, 5), patternscreen()[165]);
    });
}

TEST_F(Output, WritestrMovesTheHardwareCursorAtTheEndOnly) {
    run([] {
        coninit(0);
        congoto(0, 0);
        writestr("hello");
        EXPECT_EQ(hardcursor().row, 0);
        EXPECT_EQ(hardcursor().col, 5);
        EXPECT_EQ(console.tracking, 1);

        // With tracking off the console's own column runs on to 11 while the hardware cursor stays
        // at 5.
        console.tracking = 0;
        writestr(" world");
        EXPECT_EQ(console.column, 11);
        EXPECT_EQ(hardcursor().col, 5);
        EXPECT_EQ(console.tracking, 0);
    });
    // Ended inside the string, the hardware cursor shows it was never moved per character.
    toconsole = false;
    const Transcript t = run([] {
        coninit(0);
        // Three columns are left on the bottom row, so "abc" fits and the 'c' in column 79 sets
        // off the scroll, whose buffer is refused. The 'd' is never reached.
        congoto(77, 24);
        sethardcursor(3, 3);
        heapfailat(1);
        writestr("abcd");
    });
    EXPECT_EQ(t.status, 40);
    EXPECT_EQ(hardcursor().row, 3);
    EXPECT_EQ(hardcursor().col, 3);
    EXPECT_EQ(cellat(24, 79), 0x1F63);
}

// The position is relative to the viewport: (2,1) in a view starting at column 10, row 5 is screen
// column 12, row 6. The text starts in palette entry 0, not in the current 0x33, and the rest of
// the row is blanked up to the viewport's right edge.
TEST_F(Output, Printat) {
    struct Case {
        const char* name;
        Viewport view;
        int x, y;
        std::string text;
        std::vector<std::pair<int, uint16_t>> cells;  // (screen index, cell) from the text
        int row, blankfrom, blankto;                  // the cleared run
    };
    // Palette entry i is 0x40 + i.
    const Case cases[] = {
        {"eight characters at column 0, row 3",
         {0, 79, 0, 24},
         0,
         3,
         "abcd1234",
         {{240, 0x4061},
          {241, 0x4062},
          {242, 0x4063},
          {243, 0x4064},
          {244, 0x4031},
          {245, 0x4032},
          {246, 0x4033},
          {247, 0x4034}},
         3,
         8,
         79},
        {"an escape in the text", {0, 79, 0, 24}, 2, 3, "a^1b", {{242, 0x4061}, {243, 0x4162}}, 3, 4, 79},
        {"relative to a viewport",
         {10, 19, 5, 9},
         2,
         1,
         "xy",
         {{6 * 80 + 12, 0x4078}, {6 * 80 + 13, 0x4079}},
         6,
         14,
         19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            coninit(0);
            distinctpalette();
            console.attribute = 0x33;
            // Viewport lists left, right, top, bottom, but consetview takes left, top, right,
            // bottom.
            consetview(c.view.left, c.view.top, c.view.right, c.view.bottom);
            printat(c.x, c.y, "%s", c.text.c_str());
            Cells want = patternscreen();
            for (const auto& [at, v] : c.cells) want[size_t(at)] = v;
            // The blanks use entry 0 even where an escape in the text has selected another entry.
            for (int k = c.blankfrom; k <= c.blankto; k++) want[size_t(c.row * 80 + k)] = blank(0x40);
            EXPECT_EQ(screen(), want);
            EXPECT_EQ(heapblocks(), 1u);
        });
    }
}

TEST_F(Output, PrintatCutsTheTextTo127Characters) {
    for (const bool heap : {true, false}) {
        SCOPED_TRACE(heap ? "with a heap buffer" : "without one");
        run([&] {
            coninit(0);
            const std::string digits = "0123456789";
            if (!heap) heapfailat(1);  // the buffer: start-up is done and nothing else allocates
            // The pieces make 60 + 60 + 10 + 2 = 132 characters, so the cut drops the last five:
            // "789" and "42".
            printat(0, 0, "%s%s%s%d", std::string(60, 'a').c_str(), std::string(60, 'b').c_str(), digits.c_str(), 42);
            Cells want = patternscreen();
            const std::string text = std::string(60, 'a') + std::string(60, 'b') + "0123456";
            for (size_t i = 0; i < 80; i++) want[i] = blank(0x1F);
            for (size_t i = 0; i < text.size(); i++) want[i] = cell(uint8_t(text[i]), 0x1F);
            EXPECT_EQ(screen(), want);
            EXPECT_EQ(console.row, 1);
            // 127 characters fill the 80 columns of row 0 and 47 of row 1. Row 1 keeps its old
            // cells after the text, as only the starting row is cleared.
            EXPECT_EQ(console.column, 47);
            EXPECT_EQ(heapblocks(), 1u);
        });
    }
}

}  // namespace
}  // namespace tesk
