// The help box: its exact cells, its wait, and the screen put back.
#include <tesk/forms/help.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/forms/popupfixture.h"

namespace tesk {
namespace {

class Help : public PopupTest {};

// A file that can't be opened gives an empty string, which the caller has to check for. Binary
// mode keeps the bytes as they are, because the dump is compared exactly.
std::string golden(const char* name) {
    std::ifstream in(std::string(TESK_FORMS_GOLDEN) + "/" + name, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

TEST_F(Help, ShowsTheTableInTheTopLeftCorner) {
    const std::string want = golden("helpbox.dump");
    ASSERT_FALSE(want.empty()) << "tests/forms/golden/helpbox.dump";
    Script s;
    s.at(1).dump();
    // The whole dump is compared, so the cells outside the box must be fixed as well; the start
    // screen is emptied for that.
    StartState blank = machine();
    blank.screen.clear();
    const Transcript t = play(
        s, [] { helpbox(); }, blank);
    ASSERT_GE(t.dumps.size(), 1u);
    EXPECT_EQ(t.dumps[0], want);
}

TEST_F(Help, WaitsTwentySecondsOrUntilAKey) {
    {
        double took = 0;
        play(Script{}, [&] {
            helpbox();
            took = now();
        });
        EXPECT_GE(took, 20.0);
        EXPECT_LT(took, 20.06);
    }
    {
        Script s;
        // F10 at second 3 must end the wait and vanish. The following getkey then has to return
        // the 'y' from second 4.
        s.at(3).key(keystroke::fkey(10)).at(4).key('y');
        double took = 0;
        KeyCode next = 0;
        play(s, [&] {
            helpbox();
            took = now();
            next = getkey(noidle);
        });
        EXPECT_NEAR(took, 3, 0.06);
        EXPECT_EQ(next, 'y') << "the key that ended the wait is consumed";
    }
}

TEST_F(Help, PutsTheScreenAndTheStateBack) {
    // Both values are tried, so that a helpbox which merely set tracking to a constant at the end
    // would fail one round.
    for (const int16_t tracking : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(tracking);
        Script s;
        s.at(1).dump().key(keystroke::esc);
        const Transcript t = play(s, [&] {
            coninit(0);
            // Cursor, shape and attribute are set before the snapshot, so that helpbox has
            // particular values to put back.
            congoto(50, 20);
            conshape(3, 5);
            console.attribute = 0x4E;
            console.tracking = tracking;
            const std::string before = snapshot();
            helpbox();
            EXPECT_EQ(snapshot(), before);
        });
        ASSERT_GE(t.dumps.size(), 1u);
        // Only the box's cells change, and the hardware cursor stays put while it shows.
        const Cells shown = fromdump(t.dumps[0]);
        const Cells pattern = patternscreen();
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) {
                // The area is not a plain rectangle: row 0 covers columns 1 to 28, rows 1 to 14
                // reach column 33.
                const bool inbox = (r == 0 && c >= 1 && c <= 28) || (r >= 1 && r <= 14 && c >= 1 && c <= 33);
                if (!inbox) {
                    EXPECT_EQ(shown[size_t(r * 80 + c)], pattern[size_t(r * 80 + c)]) << r << "," << c;
                }
            }
        // congoto takes column, then row; the header prints row, then column. The shape 3-5 set
        // above is replaced by a hidden one while the box shows.
        EXPECT_EQ(header(t.dumps[0]), "mode 3, 25x80, cursor 20,50, shape 32-32 hidden");
    }
}

}  // namespace
}  // namespace tesk
