// Lines drawn step by step over a screen, joining what they meet: a table of starting
// screens, strokes and the screens they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tesk/design/design.h>

#include "linejoin.h"

namespace {

using namespace screendesign;

// Compiles the rows as the source of a text design, so each case starts from a screen the real
// design compiler made. The check is EXPECT and not ASSERT because the function returns a value:
// after a failed compile the test goes on with whatever image holds, and err.message tells why.
tesk::ScreenImage screen(const std::vector<std::string>& rows) {
    std::string design = "text\n";
    for (const std::string& r : rows) design += r + "\n";
    design += "end\n";
    tesk::ScreenImage image{};
    tesk::DesignError err;
    EXPECT_TRUE(tesk::compiledesign(design, image, err)) << err.message;
    return image;
}

// The characters of the first rows, as a design shows them.
std::vector<std::string> rowsof(const tesk::ScreenImage& image, size_t n) {
    // Works on a copy with every attribute byte, at the odd offsets, set to 0x07, so that
    // differences of colour can't add anything to the text showimage gives back.
    tesk::ScreenImage chars = image;
    for (size_t i = 1; i < chars.size(); i += 2) chars[i] = 0x07;
    const std::string d = tesk::showimage(chars);
    std::vector<std::string> out;
    size_t at = d.find('\n') + 1;  // past "text"
    for (size_t i = 0; i < n; i++) {
        const size_t e = d.find('\n', at);
        std::string line = d.substr(at, e - at);
        // A design may end before n rows. at then stays on the "end" line, so that row and each
        // one after it read as empty: a design of one row asked for three gives that row and two
        // empty strings.
        out.push_back(line == "end" ? "" : line);
        if (line != "end") at = e + 1;
    }
    return out;
}

// One stroke: before is the starting screen from the top row down, row and col the cell the stroke
// starts in, and moves one letter a step. The result is compared over as many rows as after has,
// so anything drawn below them goes unnoticed.
struct Case {
    const char* what;
    std::vector<std::string> before;
    int row, col;
    const char* moves;  // U D L R
    Stroke stroke;
    std::vector<std::string> after;
};

TEST(LineJoin, StrokesOverScreens) {
    const Case cases[] = {
        {"a box closes on its first corner", {}, 0, 0, "RRRDDLLLUU", single, {"┌──┐", "│  │", "└──┘"}},
        {"a double box", {}, 0, 0, "RRDLLU", doubled, {"╔═╗", "╚═╝"}},
        {"single across single", {"", "─────"}, 0, 2, "DD", single, {"  │", "──┼──", "  │"}},
        {"double across single", {"", "─────"}, 0, 2, "DD", doubled, {"  ║", "──╫──", "  ║"}},
        {"single across double", {"", "═════"}, 0, 2, "DD", single, {"  │", "══╪══", "  │"}},
        {"double across double", {"", "═════"}, 0, 2, "DD", doubled, {"  ║", "══╬══", "  ║"}},
        {"a line meets a wall", {"   │", "   │", "   │"}, 1, 0, "RRR", single, {"   │", "───┤", "   │"}},
        {"a line meets a double wall", {"   ║", "   ║", "   ║"}, 1, 0, "RRR", single, {"   ║", "───╢", "   ║"}},
        {"down onto a line's end turns it", {"", "───"}, 0, 2, "D", single, {"  │", "──┘"}},
        {"up onto a line's start", {"═══"}, 1, 0, "U", doubled, {"╔══", "║"}},
        {"a divider across a double frame",
         {"╔═══╗", "║   ║", "╚═══╝"},
         1,
         0,
         "RRRR",
         single,
         {"╔═══╗", "╟───╢", "╚═══╝"}},
        {"a double divider down a single frame",
         {"┌───┐", "│   │", "└───┘"},
         0,
         2,
         "DD",
         doubled,
         {"┌─╥─┐", "│ ║ │", "└─╨─┘"}},
        {"the stroke sets its own axis", {"──"}, 0, 1, "RR", doubled, {"─═══"}},
        {"a line through text replaces it", {"abc"}, 0, 0, "RR", single, {"───"}},
        {"back over its own line", {}, 0, 0, "RRLL", single, {"───"}},
        {"a tee grown into a cross", {"", "─┬─", " │"}, 0, 1, "D", single, {" │", "─┼─", " │"}},
    };
    // drawstep is given the cell it leaves and doesn't move row and col, so the loop follows the
    // stroke itself. "DD" from 0,2 draws from row 0 to 1 and then from 1 to 2, three cells in all.
    for (const Case& c : cases) {
        tesk::ScreenImage image = screen(c.before);
        int row = c.row, col = c.col;
        for (const char* m = c.moves; *m; m++) {
            // Whatever isn't U, D or L counts as a step to the right, so a mistyped letter in the
            // table goes unreported here.
            const Direction d = *m == 'U' ? up : *m == 'D' ? down : *m == 'L' ? left : right;
            ASSERT_TRUE(drawstep(image, row, col, d, c.stroke, 0x07)) << c.what;
            row += d == up ? -1 : d == down ? 1 : 0;
            col += d == left ? -1 : d == right ? 1 : 0;
        }
        EXPECT_EQ(rowsof(image, c.after.size()), c.after) << c.what;
    }
}

TEST(LineJoin, StepsOffTheScreenChangeNothing) {
    tesk::ScreenImage image = screen({"x"});
    const tesk::ScreenImage before = image;
    EXPECT_FALSE(drawstep(image, 0, 0, up, single, 0x07));
    EXPECT_FALSE(drawstep(image, 0, 0, left, single, 0x07));
    // The last cell of a screen of 25 rows and 80 columns, counted from 0. With the two steps from
    // 0,0 each of the four edges is tried once.
    EXPECT_FALSE(drawstep(image, 24, 79, down, single, 0x07));
    EXPECT_FALSE(drawstep(image, 24, 79, right, single, 0x07));
    // Compares the whole image, attributes included, so a refused step that drew its half of the
    // starting cell would show.
    EXPECT_EQ(image, before);
}

// Goes from character to arms and back. Since each box character must return as itself, no two of
// them can have the same arms.
TEST(LineJoin, EveryBoxCharacterReadsBackAsItself) {
    int boxes = 0;
    for (int ch = 0; ch < 256; ch++) {
        const Arms a = armsof(uint8_t(ch));
        if (a == Arms{}) continue;
        boxes++;
        EXPECT_EQ(boxchar(a), ch) << ch;
    }
    // The loop skips characters without arms, so it would pass if armsof found none at all; the
    // count rules that out.
    EXPECT_EQ(boxes, 40);
    EXPECT_EQ(boxchar(Arms{}), 0);
}

// The pages that give the joins of single with double lines to letters: a letter
// has no arms, and a join the page lacks is drawn in the heavier line.
TEST(LineJoin, APageWithoutTheMixedJoinsDrawsInTheHeavierLine) {
    // What a page is expected to hold. The pages with 22 lack the 18 joins of single with double
    // lines, 40 - 18.
    struct PageCase {
        int page;
        int boxes;         // of the 40
        uint8_t crossing;  // a single vertical line through a double horizontal one
    };
    for (const PageCase c : {PageCase{437, 40, 0xD8}, PageCase{866, 40, 0xD8}, PageCase{737, 40, 0xD8},
                             PageCase{850, 22, 0xCE}, PageCase{852, 22, 0xCE}}) {
        int boxes = 0;
        for (int ch = 0; ch < 256; ch++) {
            const Arms a = armsof(uint8_t(ch), c.page);
            if (a == Arms{}) continue;
            boxes++;
            EXPECT_EQ(boxchar(a, c.page), ch) << c.page << " " << ch;
        }
        EXPECT_EQ(boxes, c.boxes) << c.page;
        tesk::ScreenImage image{};
        // Fills the character bytes, at the even offsets. The attributes stay zero, as the check
        // below reads one character.
        for (size_t i = 0; i < image.size(); i += 2) image[i] = ' ';
        // The double line goes along row 2 through columns 0 to 4 first, then the single one down
        // column 2 through rows 0 to 4. They cross at 2,2, where the later stroke has to join what
        // is already there.
        for (int col = 0; col < 4; col++) drawstep(image, 2, col, right, doubled, 0x07, c.page);
        for (int row = 0; row < 4; row++) drawstep(image, row, 2, down, single, 0x07, c.page);
        // Two bytes a cell and 80 cells a row put the character of row 2, column 2 at 2 * 162 =
        // 324.
        EXPECT_EQ(image[size_t(2 * (2 * 80 + 2))], c.crossing) << c.page;
    }
}

}  // namespace
