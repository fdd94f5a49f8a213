// The bar menu: circular scrolling, the keypad, Home, the hint, and popmenu's placement.
#include <tesk/forms/menu.h>

#include <string>
#include <vector>

#include "tests/forms/popupfixture.h"

namespace tesk {
namespace {

constexpr int frameattr = 0x0F;  // entry 15 on colour

// Fixture for the menu tests. names owns the item texts and items holds pointers into them, so
// names must stay unchanged while a menu uses items. view() reads a dump back into item indices
// and a bar row, which lets tests state what a window shows without spelling out cells.
class Menu : public PopupTest {
protected:
    std::vector<std::string> names;
    std::vector<const char*> items;

    void makeitems(int count) {
        names.clear();
        items.clear();
        for (int i = 0; i < count; i++) names.push_back("item " + std::to_string(i));
        // The pointers are taken in a second pass, once names has stopped growing: a push_back can
        // move the strings and leave earlier pointers dangling.
        for (const std::string& n : names) items.push_back(n.c_str());
    }

    // What the menu window at (col, row) shows on a dump: the item index on each of
    // its rows, and the row the bar is on (-1: none). A row must be painted whole in
    // one attribute: the blank, the text, the blanks after it.
    struct View {
        std::vector<int> rows;
        int bar = -1;
    };
    // The window is width + 2 cells wide, with one blank on either side of the text. In a cell the
    // low byte is the character and the high byte the attribute; 0x79 marks the bar, 0x0E an
    // ordinary row.
    View view(const std::string& dump, int col, int row, int shown, int width) const {
        const Cells cells = fromdump(dump);
        View v;
        for (int r = 0; r < shown; r++) {
            std::string t = text(cells, row + r, col + 1, col + width);
            while (!t.empty() && t.back() == ' ') t.pop_back();
            int index = -1;
            // A row whose text matches no item keeps the index -1.
            for (size_t i = 0; i < names.size(); i++)
                if (names[i] == t) index = int(i);
            v.rows.push_back(index);
            EXPECT_EQ(cells[size_t((row + r) * 80 + col)] & 0xFF, ' ') << "row " << r;
            const int a = attr(cells, row + r, col);
            for (int c = col; c <= col + width + 1; c++) EXPECT_EQ(attr(cells, row + r, c), a) << "row " << r;
            if (a == 0x79) v.bar = r;
            else EXPECT_EQ(a, 0x0E) << "row " << r;
        }
        return v;
    }
};

// Gives the n item indices seen from item from onwards, wrapping at count: circle(19, 16, 20) is
// 19, 0, 1 and so on up to 14.
std::vector<int> circle(int from, int n, int count) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back((from + i) % count);
    return v;
}

// The bar moves inside the window until it reaches an edge; from there the rows scroll under it,
// and the list closes into a circle. With 4 items, three downs bring the bar to row 3 and the
// fourth turns the rows into 1, 2, 3, 0. With 20 items and 40 downs, 15 move the bar and 25
// scroll; 25 % 20 = 5, so the top row shows item 5 and the bar is on (5 + 15) % 20 = 0.
TEST_F(Menu, ScrollsCircularlyBothWays) {
    using namespace keystroke;
    struct Case {
        const char* name;
        int count;
        std::vector<uint16_t> keystrokes;
        std::vector<int> rows;  // item indices on the window rows
        int bar;
        int16_t chosen;
    };
    const Case cases[] = {
        {"4: three downs", 4, {down, down, down}, {0, 1, 2, 3}, 3, 3},
        {"4: the fourth down scrolls", 4, {down, down, down, down}, {1, 2, 3, 0}, 3, 0},
        {"4: up on the first row", 4, {up}, {3, 0, 1, 2}, 0, 3},
        {"4: up, down", 4, {up, down}, {3, 0, 1, 2}, 1, 0},
        {"4: eight downs go round", 4, {down, down, down, down, down, down, down, down}, {1, 2, 3, 0}, 3, 0},
        {"4: Right, PgDn, keypad 2 and 6", 4, {right, pgdn, '2', '6'}, {1, 2, 3, 0}, 3, 0},
        {"4: Left, PgUp, keypad 4 and 8", 4, {left, pgup, '4', '8'}, {0, 1, 2, 3}, 0, 0},
        {"4: five ups", 4, {up, up, up, up, up}, {3, 0, 1, 2}, 0, 3},
        {"1: every arrow", 1, {down, up, right, left, pgdn, pgup, '2', '4', '6', '8'}, {0}, 0, 0},
        {"20: fifteen downs", 20, std::vector<uint16_t>(15, down), circle(0, 16, 20), 15, 15},
        {"20: item 16 comes in", 20, std::vector<uint16_t>(16, down), circle(1, 16, 20), 15, 16},
        {"20: up brings the last", 20, {up}, circle(19, 16, 20), 0, 19},
        {"20: round the whole list", 20, std::vector<uint16_t>(40, down), circle(5, 16, 20), 15, 0},
        {"20: Home after scrolling", 20, {down, down, down, up, up, up, up, up, home}, circle(0, 16, 20), 0, 0},
        {"20: keypad 7 is Home", 20, {up, up, down, '7'}, circle(0, 16, 20), 0, 0},
        {"4: Home after scrolling", 4, {down, down, down, down, down, home}, {0, 1, 2, 3}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeitems(c.count);
        Script s;
        s.at(1);
        for (const uint16_t k : c.keystrokes) s.wait(0.1).key(k);
        // The dump must come before Enter, because popmenu restores the screen on its way out.
        s.wait(0.5).dump().wait(0.5).key(enter);
        // -2 is neither an item index nor the -1 returned for an empty menu, so a call that never
        // finished can't pass for a result.
        int16_t chosen = -2;
        std::string before, after;
        const Transcript t = play(s, [&] {
            busyconsole();
            before = snapshot();
            chosen = popmenu(10, 2, items.data(), c.count);
            after = snapshot();
        });
        ASSERT_EQ(t.status, 0);
        ASSERT_GE(t.dumps.size(), 1u);
        const int shown = c.count < 16 ? c.count : 16;
        // The longest text sets the width: "item 10" has 7 characters, "item 3" has 6.
        const View v = view(t.dumps[0], 10, 2, shown, c.count > 10 ? 7 : 6);
        // One item still gets a window of two rows. The second, screen row 3, must be blank over
        // its full 6 + 2 columns.
        if (c.count == 1) {
            EXPECT_EQ(text(fromdump(t.dumps[0]), 3, 10, 17), std::string(8, ' ')) << "the spare row stays blank";
            EXPECT_EQ(attr(fromdump(t.dumps[0]), 3, 17), 0x0E);
        }
        EXPECT_EQ(v.rows, c.rows);
        EXPECT_EQ(v.bar, c.bar);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(after, before) << "popmenu puts the screen and the state back";
        EXPECT_EQ(bells(t), 0);
    }
}

TEST_F(Menu, TheWindowFitsTheLongestItemAndShowsSixteenRows) {
    makeitems(20);
    names[17] = "a much longer item";  // W 18, though never on the first screen
    // Assigning a longer text may give the string new storage, so its pointer is taken again.
    items[17] = names[17].c_str();
    Script s;
    s.at(1).dump().key(keystroke::enter);
    const Transcript t = play(s, [&] { popmenu(10, 2, items.data(), 20); });
    ASSERT_GE(t.dumps.size(), 1u);
    Cells want = patternscreen();
    // 18 characters plus a blank on each side make columns 10 to 29, and 16 rows make 2 to 17. The
    // frame lies one cell further out on each side.
    framed(want, {10, 2, 29, 17}, {9, 1, 30, 18}, 0x0E, frameattr);
    for (int r = 0; r < 16; r++) {
        const std::string n = names[size_t(r)];
        for (int c = 0; c < 20; c++) {
            const int a = r == 0 ? 0x79 : 0x0E;
            const char ch = c >= 1 && size_t(c - 1) < n.size() ? n[size_t(c - 1)] : ' ';
            want[size_t((2 + r) * 80 + 10 + c)] = uint16_t(a << 8 | uint8_t(ch));
        }
    }
    EXPECT_EQ(fromdump(t.dumps[0]), want);
    EXPECT_NE(header(t.dumps[0]).find("hidden"), std::string::npos);
}

TEST_F(Menu, OtherKeysShowTheHintAndLeaveTheBar) {
    for (const uint16_t k :
         {keystroke::esc, keystroke::end, uint16_t('5'), uint16_t('q'), keystroke::fkey(1), keystroke::ins}) {
        SCOPED_TRACE(k);
        makeitems(4);
        Script s;
        // Down first moves the bar to row 1, so that a key which reset the bar to the top would be
        // noticed. The key comes at second 2, which puts the end of the hint at second 6, before
        // the next dump.
        s.at(1).key(keystroke::down).at(2).key(k).at(3).dump();  // the hint
        s.at(6.5).dump();                                        // its 4 seconds are over
        s.at(7).key(keystroke::enter);
        int16_t chosen = -2;
        const Transcript t = play(s, [&] { chosen = popmenu(10, 2, items.data(), 4); });
        ASSERT_GE(t.dumps.size(), 2u);
        const Cells hint = fromdump(t.dumps[0]);
        const std::string message = "Arrow keys move bar to your choice, Enter selects";
        EXPECT_EQ(text(hint, 10, 13, 12 + int(message.size())), message);
        EXPECT_EQ(attr(hint, 10, 13), 0x79);
        const View v = view(t.dumps[1], 10, 2, 4, 6);
        EXPECT_EQ(v.rows, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(v.bar, 1);
        EXPECT_EQ(chosen, 1) << "Enter is the only way out";
    }
}

TEST_F(Menu, TheBlankerRunsWhileTheMenuWaits) {
    makeitems(4);
    Script s;
    // An hour in microseconds: the script itself runs past 600 seconds.
    s.timeout = 3600'000000;
    s.at(1).key(keystroke::down).at(600).dump().key('z').at(601).dump().key(keystroke::enter);
    int16_t chosen = -2;
    const Transcript t = play(s, [&] { chosen = popmenu(10, 2, items.data(), 4); });
    ASSERT_GE(t.dumps.size(), 2u);
    // 80 x 25 = 2000 cells, each a space (0x20) with attribute 0x07: nothing of the menu may be
    // left.
    EXPECT_EQ(fromdump(t.dumps[0]), Cells(2000, 0x0720));
    const View v = view(t.dumps[1], 10, 2, 4, 6);
    // The wake-up key 'z' must not reach the menu, and the bar set before the pause must still be
    // on row 1.
    EXPECT_EQ(v.bar, 1);
    EXPECT_EQ(chosen, 1) << "the key that woke the screen is not the menu's";
}

TEST_F(Menu, PopmenuPlacesTheMenuOnTheScreen) {
    struct Case {
        const char* name;
        int col, row, count, width;
        int atcol, atrow;  // where the window's top-left item cell ends up
    };
    // The window is pulled up until its top row plus its height is at most 20: 4 items asked for
    // at row 18 start at 20 - 4 = 16. A column beyond 39 is first brought back to 39, even when
    // the menu would fit, and then further left until column + width + 2 is at most 76: 40 wide
    // gives 34. The corner case moves to 1,1 to leave room for the frame.
    const Case cases[] = {
        {"row 18, 4 items", 10, 18, 4, 6, 10, 16},
        {"row 10, 16 items", 10, 10, 16, 6, 10, 4},
        {"row 10, 20 items: 16 shown", 10, 10, 20, 6, 10, 4},
        {"row 16, 4 items: fits", 10, 16, 4, 6, 10, 16},
        {"column 60", 60, 5, 3, 6, 39, 5},
        {"column 60, 40 wide", 60, 5, 3, 40, 34, 5},
        {"column 30, 50 wide", 30, 5, 3, 50, 24, 5},
        {"column 39: fits", 39, 5, 3, 35, 39, 5},
        // A single item has a two-row window, and a menu keeps off the screen's edge.
        {"row 20, 1 item", 10, 20, 1, 6, 10, 18},
        {"the corner", 0, 0, 3, 6, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names.clear();
        items.clear();
        // Every item is one letter repeated to the wanted width, so the width is the same
        // whichever item is measured.
        for (int i = 0; i < c.count; i++) names.push_back(std::string(size_t(c.width), char('a' + i)));
        for (const std::string& n : names) items.push_back(n.c_str());
        Script s;
        s.at(1).dump().key(keystroke::enter);
        const Transcript t = play(s, [&] { popmenu(c.col, c.row, items.data(), c.count); });
        ASSERT_GE(t.dumps.size(), 1u);
        const Cells cells = fromdump(t.dumps[0]);
        // The frame's corners lie just outside the window: one up and left of the first cell, and
        // one past the last row and column.
        EXPECT_EQ(cells[size_t((c.atrow - 1) * 80 + c.atcol - 1)] & 0xFF, 201);
        EXPECT_EQ(text(cells, c.atrow, c.atcol + 1, c.atcol + c.width), names[0]);
        const int rows = c.count == 1 ? 2 : c.count < 16 ? c.count : 16;
        EXPECT_EQ(cells[size_t((c.atrow + rows) * 80 + c.atcol + c.width + 2)] & 0xFF, 188);
        EXPECT_LE(c.atrow + rows, 20);
        EXPECT_LE(c.atcol + c.width + 2, 76);
    }
}

// Called straight, the menu stays inside its window wherever the screen's edge
// narrows it.
TEST_F(Menu, BarmenuAtTheScreensEdgeKeepsItsFrame) {
    struct Case {
        const char* name;
        int col, row, count, width;
        Rect view;  // the window it ends in
    };
    // barmenu does not move the window as popmenu does; it shrinks it. At row 20 just 4 of the 8
    // rows fit, 20 to 23, and at column 70 there are 9 columns for texts 20 wide.
    const Case cases[] = {
        {"bottom", 10, 20, 8, 6, {10, 20, 17, 23}},
        {"right", 70, 5, 3, 20, {70, 5, 78, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names.clear();
        items.clear();
        for (int i = 0; i < c.count; i++) names.push_back(std::string(size_t(c.width), char('a' + i)));
        for (const std::string& n : names) items.push_back(n.c_str());
        Script s;
        // Six downs force scrolling in both cases: the 4-row window moves the bar three times and
        // scrolls three times. A scroll or a long text that spilled over would damage the frame
        // checked below.
        for (int i = 0; i < 6; i++) s.wait(0.2).key(keystroke::down);
        s.wait(0.5).dump().key(keystroke::enter);
        int16_t chosen = -2;
        const Transcript t = play(s, [&] {
            chosen = barmenu(c.col, c.row, items.data(), c.count);
            // barmenu returns with its window still set as the viewport and tracking off; undoing
            // that is left to the caller.
            EXPECT_EQ(console.viewport.left, c.view.left);
            EXPECT_EQ(console.viewport.top, c.view.top);
            EXPECT_EQ(console.viewport.right, c.view.right);
            EXPECT_EQ(console.viewport.bottom, c.view.bottom);
            EXPECT_EQ(console.tracking, 0);
        });
        ASSERT_GE(t.dumps.size(), 1u);
        const Cells cells = fromdump(t.dumps[0]);
        const Rect v = c.view;
        for (int r = v.top; r <= v.bottom; r++) {
            EXPECT_EQ(cells[size_t(r * 80 + v.left - 1)] & 0xFF, 186) << r;
            EXPECT_EQ(cells[size_t(r * 80 + v.right + 1)] & 0xFF, 186) << r;
        }
        for (int k = v.left; k <= v.right; k++) {
            EXPECT_EQ(cells[size_t((v.top - 1) * 80 + k)] & 0xFF, 205) << k;
            EXPECT_EQ(cells[size_t((v.bottom + 1) * 80 + k)] & 0xFF, 205) << k;
        }
        // The choice wraps with the list: 6 % 8 = 6 and 6 % 3 = 0.
        EXPECT_EQ(chosen, 6 % c.count);
        EXPECT_EQ(bells(t), 0);
    }
}

// With a count of 0 both calls return -1 before touching the screen, the state or the null item
// list. The pushed Enter must still be waiting, which shows that no key was read.
TEST_F(Menu, NoItemsNoMenu) {
    play(Script{}, [&] {
        coninit(0);
        pushkey(keystroke::enter);
        const std::string before = snapshot();
        EXPECT_EQ(popmenu(10, 2, nullptr, 0), -1);
        EXPECT_EQ(barmenu(10, 2, nullptr, 0), -1);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(keyswaiting(), 1u);
    });
}

}  // namespace
}  // namespace tesk
