// The editing model on an editor value alone: typing, blocks, frames, lines, carried
// blocks with their fields, pages, and undo over all of them.
#include <gtest/gtest.h>

#include <string>

#include "model.h"

namespace {

using namespace screendesign;

// A blank one-page form, the cursor at the top left.
Editor blank() {
    // Each cell is set to a space in attribute 0x07, which the tests rely on when they expect
    // untouched cells to read as " " and "07". The page has number 1 but index 0: fields name a
    // page by its number, e.page by its index.
    Editor e;
    e.doc.kind = Kind::form;
    cardfile::Page p;
    p.number = 1;
    for (size_t i = 0; i < p.image.size(); i += 2) {
        p.image[i] = ' ';
        p.image[i + 1] = 0x07;
    }
    e.doc.form.pages.push_back(p);
    return e;
}

// Sets the cursor directly, which leaves no undo step, then types one character at a time, each an
// undo step of its own. Tests that count undos depend on this: "ab" takes two.
void typed(Editor& e, int row, int col, const std::string& s) {
    e.row = row;
    e.col = col;
    for (char ch : s) typechar(e, uint8_t(ch));
}

// Gives the cells' raw bytes, not UTF-8, which is why line characters are expected as escapes such
// as \xC4. The caller keeps col + n within the row.
std::string chars(const Editor& e, int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; c++) s += char(charat(e, row, c));
    return s;
}

// Two hex digits and a space for each cell, the last one included, so two cells read "70 07 ".
std::string attrs(const Editor& e, int row, int col, int n) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int c = col; c < col + n; c++) {
        const uint8_t a = attrat(e, row, c);
        s += {hex[a >> 4], hex[a & 15], ' '};
    }
    return s;
}

// page is the page's number, counted from 1, and not an index as in e.page.
cardfile::Field field(const char* name, int page, int row, int col, int width) {
    cardfile::Field f;
    f.name = name;
    f.page = page;
    f.row = row;
    f.col = col;
    f.width = width;
    return f;
}

TEST(Model, TypingOvertypesOrInsertsAndStopsAtTheRowsEnd) {
    Editor e = blank();
    e.attr = 0x70;
    typed(e, 2, 0, "abcd");
    EXPECT_EQ(chars(e, 2, 0, 5), "abcd ");
    // The fifth cell, not typed on, keeps the blank page's 07.
    EXPECT_EQ(attrs(e, 2, 0, 5), "70 70 70 70 07 ");
    EXPECT_EQ(e.col, 4);

    typed(e, 2, 1, "X");  // overtype
    EXPECT_EQ(chars(e, 2, 0, 5), "aXcd ");
    e.insert = true;
    typed(e, 2, 1, "Y");
    EXPECT_EQ(chars(e, 2, 0, 6), "aYXcd ");

    // The cursor stays on the last column; an insert there pushes nothing off but it.
    typed(e, 3, cols - 2, "123");
    // Insert is still on. The 1 goes into the last column but one and the 2 into the last, where
    // the cursor stays; the 3 then takes the place of the 2.
    EXPECT_EQ(chars(e, 3, cols - 2, 2), "13");
    EXPECT_EQ(e.col, cols - 1);
    EXPECT_EQ(e.row, 3);
}

TEST(Model, PullingARowMovesItsCharactersButNotItsPaint) {
    Editor e = blank();
    typed(e, 0, 0, "abcdef");
    // A block is top, left, bottom, right, both ends inclusive, so this paints the single cell
    // under the c.
    paint(e, {0, 2, 0, 2}, 0x70);
    pullrow(e, 1);
    // The cursor was left on row 0 by typing, and that is the row pulled. The b in column 1 goes,
    // the rest moves one left and a space comes in behind the f.
    EXPECT_EQ(chars(e, 0, 0, 6), "acdef ");
    // The painted attribute is still in column 2, which now holds the d.
    EXPECT_EQ(attrs(e, 0, 0, 4), "07 07 70 07 ");
    // From the last column: only that cell empties.
    typed(e, 1, cols - 1, "z");
    pullrow(e, cols - 1);
    EXPECT_EQ(charat(e, 1, cols - 1), ' ');
}

TEST(Model, RowEndIsAfterTheText) {
    Editor e = blank();
    rowend(e);
    EXPECT_EQ(e.col, 0) << "an empty row";
    typed(e, 0, 3, "ab");
    // Moves the cursor far from the text, to show that the result comes from the row's contents
    // and not from where the cursor was.
    e.col = 70;
    rowend(e);
    EXPECT_EQ(e.col, 5);
    typed(e, 0, cols - 1, "z");
    rowend(e);
    // One past the text would be column cols, which is off the screen.
    EXPECT_EQ(e.col, cols - 1) << "a full row ends on its last cell";
}

TEST(Model, BlockChangesStayInsideTheBlock) {
    Editor e = blank();
    e.attr = 0x0F;
    const Block b{1, 2, 2, 4};
    fill(e, b, '#');
    for (int r = 0; r < 4; r++) EXPECT_EQ(chars(e, r, 0, 7), r == 1 || r == 2 ? "  ###  " : "       ") << r;
    EXPECT_EQ(attrs(e, 1, 1, 5), "07 0F 0F 0F 07 ");
    // Column 3 of rows 2 and 3: one cell inside b and one below it, so the paint must follow its
    // own block and not the one filled before.
    paint(e, {2, 3, 3, 3}, 0x70);
    EXPECT_EQ(attrs(e, 2, 2, 3), "0F 70 0F ");
    EXPECT_EQ(attrs(e, 3, 2, 3), "07 70 07 ");
    e.attr = 0x01;
    erase(e, b);
    EXPECT_EQ(chars(e, 1, 0, 7), "       ");
    EXPECT_EQ(attrs(e, 2, 2, 3), "01 01 01 ") << "erase puts spaces in the current attribute";
    // One step each for fill, paint and erase, however many cells they change.
    EXPECT_EQ(e.undo.size(), 3u);
}

TEST(Model, FramesJoinWhatTheyMeetAndNeedTwoByTwo) {
    Editor e = blank();
    typed(e, 1, 0, std::string(6, char(0xC4)));  // a single line across row 1
    // The frame's sides are in columns 1 and 4 and pass through the line on row 1, so both cells
    // there become crosses, \xC5.
    ASSERT_TRUE(frame(e, {0, 1, 2, 4}, single));
    EXPECT_EQ(chars(e, 0, 0, 6), " \xDA\xC4\xC4\xBF ");
    EXPECT_EQ(chars(e, 1, 0, 6), "\xC4\xC5\xC4\xC4\xC5\xC4");
    EXPECT_EQ(chars(e, 2, 0, 6), " \xC0\xC4\xC4\xD9 ");

    const size_t steps = e.undo.size();
    // Emptied so that the note found at the end must come from the refusals.
    e.note.clear();
    // One row high, and in the next call one column wide.
    EXPECT_FALSE(frame(e, {5, 0, 5, 9}, doubled));
    EXPECT_FALSE(frame(e, {5, 0, 9, 0}, doubled));
    EXPECT_EQ(e.undo.size(), steps) << "a refused frame is no undo step";
    EXPECT_FALSE(e.note.empty());
}

TEST(Model, StepsDrawInLineModeUnlessMarkingAndStopAtTheEdge) {
    Editor e = blank();
    e.line = doubled;
    step(e, right, false);
    step(e, right, false);
    // Two steps fill three cells, since a step draws in the cell it leaves as well as in the one
    // it reaches.
    EXPECT_EQ(chars(e, 0, 0, 3), "\xCD\xCD\xCD");
    EXPECT_EQ(e.col, 2);
    step(e, down, true);  // marking moves without drawing
    EXPECT_EQ(charat(e, 1, 2), ' ');
    EXPECT_EQ(e.row, 1);

    const size_t steps = e.undo.size();
    // Placing the cursor by hand adds no undo step, so steps still holds for the comparisons
    // below.
    e.row = 0;
    e.col = 0;
    step(e, up, false);
    step(e, left, false);
    EXPECT_EQ(e.row, 0);
    EXPECT_EQ(e.col, 0);
    EXPECT_EQ(e.undo.size(), steps) << "a step off the screen changes nothing";
    e.row = rows - 1;
    e.col = cols - 1;
    step(e, down, false);
    step(e, right, false);
    EXPECT_EQ(e.undo.size(), steps);
}

TEST(Model, UndoAndRedoPutBackCellsFieldsCursorAndPages) {
    Editor e = blank();
    typed(e, 0, 0, "ab");
    addfield(e, field("name", 1, 3, 10, 5));
    EXPECT_EQ(e.row, 3);
    ASSERT_TRUE(addpage(e));
    e.page = 1;
    typed(e, 5, 5, "p2");
    // The refusal must add no step either: six changes have been made by now, two letters, a
    // field, a page and two letters, and the undos and redos below count on exactly six.
    EXPECT_FALSE(addpage(e)) << "a form has two pages at most";

    // Back to before page 2: the page goes and the cursor comes back to page 1.
    ASSERT_TRUE(undo(e));
    ASSERT_TRUE(undo(e));
    ASSERT_TRUE(undo(e));
    EXPECT_EQ(e.doc.form.pages.size(), 1u);
    EXPECT_EQ(e.page, 0);
    // Where addfield had put the cursor, at the start of the new field, when the page was added.
    EXPECT_EQ(e.row, 3);
    EXPECT_EQ(e.col, 10);
    ASSERT_EQ(e.doc.form.fields.size(), 1u);
    ASSERT_TRUE(undo(e));
    EXPECT_TRUE(e.doc.form.fields.empty());
    EXPECT_EQ(e.row, 0);
    // The column after "ab", where the cursor was before the field was added.
    EXPECT_EQ(e.col, 2);
    ASSERT_TRUE(undo(e));
    ASSERT_TRUE(undo(e));
    EXPECT_EQ(chars(e, 0, 0, 2), "  ");
    EXPECT_FALSE(undo(e));
    EXPECT_EQ(e.note, "Nothing to undo");

    // Redoes all six changes in their first order, so the page exists again before the letters
    // typed on it.
    for (int i = 0; i < 6; i++) ASSERT_TRUE(redo(e)) << i;
    EXPECT_FALSE(redo(e));
    ASSERT_EQ(e.doc.form.pages.size(), 2u);
    EXPECT_EQ(e.doc.form.pages[1].number, 2);
    EXPECT_EQ(e.page, 1);
    EXPECT_EQ(chars(e, 5, 5, 2), "p2");
    EXPECT_EQ(e.doc.form.fields.size(), 1u);

    // A new change after an undo drops what redo had.
    undo(e);
    typechar(e, 'x');
    EXPECT_FALSE(redo(e));
}

TEST(Model, DirtyFollowsTheSavedVersionThroughUndo) {
    Editor e = blank();
    EXPECT_FALSE(dirty(e));
    typed(e, 0, 0, "a");
    EXPECT_TRUE(dirty(e));
    // Saving is noted as the version number at that moment; dirty compares against it, and undo
    // and redo bring the earlier numbers back.
    e.saved = e.version;  // saved here
    typed(e, 0, 1, "b");
    EXPECT_TRUE(dirty(e));
    undo(e);
    EXPECT_FALSE(dirty(e)) << "undone back to what was saved";
    undo(e);
    EXPECT_TRUE(dirty(e)) << "undone past it";
    redo(e);
    EXPECT_FALSE(dirty(e));
    // A change made after undoing is a new version even where the count was before.
    undo(e);
    typed(e, 0, 0, "c");
    EXPECT_TRUE(dirty(e));
}

TEST(Model, UndoKeepsTheLatestStepsOnly) {
    Editor e = blank();
    typed(e, 0, 0, "a");
    for (size_t i = 0; i < undodepth; i++) {
        // Typing moves the cursor on, so it is put back each time and every digit overtypes the
        // same cell.
        e.col = 1;
        typechar(e, uint8_t('0' + i % 10));
    }
    // The a and the digits make undodepth + 1 steps, one more than is kept.
    EXPECT_EQ(e.undo.size(), undodepth);
    // Runs until undo finds nothing left. The digits are all taken back, which empties column 1,
    // but the a can't be.
    while (undo(e)) {}
    EXPECT_EQ(chars(e, 0, 0, 2), "a ") << "the oldest step, typing the a, is gone";
}

TEST(Model, CarriedBlocksTakeTheirCellsAndOnlyTheFieldsWhollyInside) {
    Editor e = blank();
    e.attr = 0x70;
    typed(e, 0, 0, "abc");
    typed(e, 1, 0, "def");
    // Against the block of rows 0 to 1 and columns 0 to 2: the first field covers columns 0 and 1
    // and fits, the second starts in column 2 and runs to 5, and the third has the first one's
    // place on another page.
    e.doc.form.fields = {field("inside", 1, 1, 0, 2), field("across", 1, 0, 2, 4), field("page2", 2, 1, 0, 2)};
    const Block from{0, 0, 1, 2};

    // A copy leaves the original and takes no field.
    Editor c = e;
    ASSERT_TRUE(copyblock(c, from, 5, 10, false));
    EXPECT_EQ(chars(c, 0, 0, 3), "abc");
    EXPECT_EQ(chars(c, 5, 10, 3), "abc");
    EXPECT_EQ(chars(c, 6, 10, 3), "def");
    EXPECT_EQ(attrs(c, 6, 10, 1), "70 ");
    EXPECT_EQ(c.doc.form.fields[0].row, 1);
    EXPECT_TRUE(c.marked);
    // The mark goes along to where the block was put: its top is row 5 and its right edge 10 + 2 =
    // 12.
    EXPECT_EQ(block(c).top, 5);
    EXPECT_EQ(block(c).right, 12);

    // A move onto itself, one to the right: lifted before it is put down.
    Editor m = e;
    m.attr = 0x07;
    // Source columns 0 to 2 and target columns 1 to 3 overlap. Copied cell by cell from the left
    // without lifting, the a would be spread over the row.
    ASSERT_TRUE(copyblock(m, from, 0, 1, true));
    EXPECT_EQ(chars(m, 0, 0, 5), " abc ");
    EXPECT_EQ(chars(m, 1, 0, 5), " def ");
    EXPECT_EQ(m.doc.form.fields[0].col, 1) << "wholly inside: moved";
    EXPECT_EQ(m.doc.form.fields[1].col, 2) << "partly inside: stays";
    EXPECT_EQ(m.doc.form.fields[2].col, 0) << "another page's: stays";
    undo(m);
    // A single undo puts back both the cells and the moved field.
    EXPECT_EQ(chars(m, 0, 0, 4), "abc ");
    EXPECT_EQ(m.doc.form.fields[0].col, 0);

    // Off the screen: refused, nothing changed.
    Editor o = e;
    const size_t steps = o.undo.size();
    // The block has two rows and three columns, so its second row would fall below the screen
    // here, and its third column past the right edge in the next call.
    EXPECT_FALSE(copyblock(o, from, rows - 1, 0, true));
    EXPECT_FALSE(copyblock(o, from, 0, cols - 2, false));
    EXPECT_FALSE(placeblock(o, from, -1, 0, false));
    EXPECT_EQ(o.undo.size(), steps);
    EXPECT_EQ(chars(o, 0, 0, 3), "abc");
}

TEST(Model, FieldsOutOfRangeAreLeftAlone) {
    Editor e = blank();
    addfield(e, field("a", 1, 0, 0, 3));
    const size_t steps = e.undo.size();
    // Index 1 is one past the last field, the nearest index that is out of range.
    setfield(e, 1, field("b", 1, 0, 0, 3));
    deletefield(e, 5);
    EXPECT_EQ(e.undo.size(), steps);
    ASSERT_EQ(e.doc.form.fields.size(), 1u);
    // Starts at a value that is no answer, so the 0 below shows that fieldat wrote the index.
    size_t i = 9;
    // A field of width 3 from column 0 covers columns 0 to 2, so column 2 still hits it and column
    // 3 doesn't.
    EXPECT_NE(fieldat(e, 1, 0, 2, &i), nullptr);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(fieldat(e, 1, 0, 3), nullptr);
    EXPECT_EQ(fieldat(e, 2, 0, 0), nullptr);
    deletefield(e, 0);
    EXPECT_TRUE(e.doc.form.fields.empty());
}

}  // namespace
