// The timed message box, the status box and popcall.
#include <tesk/forms/popup.h>

#include <cstring>
#include <string>

#include "tests/forms/popupfixture.h"

namespace tesk {
namespace {

class Popup : public PopupTest {};

// Colour start-up: entry 2 fills the box, entry 15 draws its frame.
constexpr int boxattr = 0x79, frameattr = 0x0F;

// Compares the screen under the box cell by cell with a model. The expected boxes are the text
// length plus 4 columns wide inside, starting at (72 - length) / 2 rounded down: 10 characters
// give columns 31 to 44, with the text at 33.
TEST_F(Popup, MessageBoxGeometry) {
    struct Case {
        const char* text;
        const char* shown;
        // Kept apart from the box attribute because an escape can change it: the last case has 7
        // characters in its length, shows 3, and draws them in 0x0E.
        int textattr;
        Rect cleared, frame;
        int textcol;
    };
    const std::string seventy(70, 'm');
    const Case cases[] = {
        {"0123456789", "0123456789", boxattr, {31, 9, 44, 11}, {30, 8, 45, 12}, 33},
        {"", "", boxattr, {36, 9, 39, 11}, {35, 8, 40, 12}, 38},
        {seventy.c_str(), seventy.c_str(), boxattr, {1, 9, 74, 11}, {0, 8, 75, 12}, 3},
        // The escapes count in the length and take effect.
        {"^1abc^0", "abc", 0x0E, {32, 9, 42, 11}, {31, 8, 43, 12}, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Script s;
        // Taken while the box is still up, as no key is sent and the message stands for four
        // seconds.
        s.at(1).dump();
        std::string before;
        const Transcript t = play(s, [&] {
            busyconsole();
            before = snapshot();
            popmessage("%s", c.text);
            // The first snapshot is taken after busyconsole, so this proves that the altered state
            // comes back, not the defaults.
            EXPECT_EQ(snapshot(), before);
        });
        ASSERT_EQ(t.status, 0);
        ASSERT_GE(t.dumps.size(), 1u);
        Cells want = patternscreen();
        framed(want, c.cleared, c.frame, boxattr, frameattr);
        // Text goes on row 10, the middle of the box; a cell holds the attribute in its high byte
        // and the character in its low one.
        for (size_t i = 0; i < std::strlen(c.shown); i++)
            want[size_t(10 * 80 + c.textcol) + i] = uint16_t(c.textattr << 8 | uint8_t(c.shown[i]));
        EXPECT_EQ(fromdump(t.dumps[0]), want);
        EXPECT_NE(header(t.dumps[0]).find("hidden"), std::string::npos) << header(t.dumps[0]);
        EXPECT_EQ(bells(t), 0);
    }
}

TEST_F(Popup, MessageWaitsFourSecondsOrUntilAKey) {
    {
        double took = 0;
        const Transcript t = play(Script{}, [&] {
            popmessage("Pretending to save this form!");
            took = now();
        });
        EXPECT_GE(took, 4.0);
        EXPECT_LT(took, 4.06);
    }
    {
        Script s;
        s.at(1.5).key('x').at(2).key('y');
        double took = 0;
        KeyCode next = 0;
        play(s, [&] {
            popmessage("What, just like that?!");
            took = now();
            // 'y' arrives at second 2, after the message has gone, so getkey gets it only if 'x'
            // was not left in the queue.
            next = getkey(noidle);
        });
        EXPECT_NEAR(took, 1.5, 0.06);
        EXPECT_EQ(next, 'y') << "the key that ended the wait is consumed";
    }
}

// Longer than the screen: cut to 127 characters by the buffer, laid out in the box of
// an 80-character text across the whole screen, wrapping onto the box's bottom row.
TEST_F(Popup, LongMessagesAreCutAndStayInTheirBox) {
    // 80 and 90 fit the buffer and are shown whole; 200 is cut.
    for (const size_t length : {size_t(80), size_t(90), size_t(200)}) {
        SCOPED_TRACE(length);
        std::string message;
        // Running letters instead of one repeated character, so that a shifted or lost cell shows
        // up.
        for (size_t i = 0; i < length; i++) message += char('A' + i % 26);
        Script s;
        s.at(1).dump();
        std::string before;
        const Transcript t = play(s, [&] {
            busyconsole();
            before = snapshot();
            popmessage("%s", message.c_str());
            EXPECT_EQ(snapshot(), before);
        });
        ASSERT_GE(t.dumps.size(), 1u);
        Cells want = patternscreen();
        framed(want, {0, 9, 79, 11}, {0, 8, 79, 12}, boxattr, frameattr);
        const size_t shown = length < 127 ? length : 127;
        for (size_t i = 0; i < shown; i++) {
            // Characters 0 to 75 fill columns 3 to 78 of row 10 and the rest starts at column 1 of
            // row 11. With 127 characters, 51 wrap and end at column 51.
            const size_t at = i < 76 ? 10 * 80 + 3 + i : 11 * 80 + 1 + (i - 76);
            want[at] = uint16_t(boxattr << 8 | uint8_t(message[i]));
        }
        EXPECT_EQ(fromdump(t.dumps[0]), want);
        EXPECT_EQ(bells(t), 0) << "the box is never rejected";
    }
}

TEST_F(Popup, StatusBoxStaysAndTheStateComesBack) {
    // Both values are tried because popstatus returns the earlier tracking and must also leave it
    // in place.
    for (const int16_t tracking : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(tracking);
        play(Script{}, [&] {
            busyconsole();
            console.tracking = tracking;
            // A key already waiting would end a timed message; here it must stay in the queue.
            pushkey('k');
            const std::string before = snapshot(false);
            const double start = now();
            EXPECT_EQ(popstatus("Searching %d...", 3), tracking);
            EXPECT_EQ(now(), start) << "no wait";
            EXPECT_EQ(keyswaiting(), 1u) << "no key taken";
            EXPECT_EQ(snapshot(false), before);

            // "Searching 3..." is 14 characters: left column 29.
            Cells want = patternscreen();
            framed(want, {29, 9, 46, 11}, {28, 8, 47, 12}, boxattr, frameattr);
            const char* shown = "Searching 3...";
            for (int i = 0; i < 14; i++) want[size_t(10 * 80 + 31 + i)] = uint16_t(boxattr << 8 | uint8_t(shown[i]));
            EXPECT_EQ(screen(), want);
        });
    }
}

int16_t seen = 0;
std::string seentext;
// Changes the attribute and draws over the screen on purpose, so that popcall has something to put
// back. The return value 1234 has to come through popcall unchanged.
int16_t drawandtell(char* text) {
    seentext = text;
    console.attribute = 0x2A;
    framewindow(3, 3, 20, 6);
    writestr(text);
    return seen = 1234;
}

TEST_F(Popup, PopcallRunsTheRoutineOverASavedScreen) {
    const std::string long200(200, 'q');
    struct Case {
        const char* format;
        const char* arg;
        std::string expect;
    };
    const Case cases[] = {{"n=%s!", "42", "n=42!"}, {"%s", long200.c_str(), std::string(127, 'q')}};
    for (const Case& c : cases) {
        play(Script{}, [&] {
            busyconsole();
            const std::string before = snapshot();
            // File-level state, cleared so that a second case cannot pass on the first one's
            // value.
            seen = 0;
            EXPECT_EQ(popcall(drawandtell, c.format, c.arg), 1234);
            EXPECT_EQ(seen, 1234);
            EXPECT_EQ(seentext, c.expect);
            EXPECT_EQ(snapshot(), before);
        });
    }
}

}  // namespace
}  // namespace tesk
