/*
 * Runs the field editor, editfield, on a simulated host and checks the returned key, the stored
 * text, the screen and the heap. A test builds a Script of keys and screen dumps. Then edit, or
 * run for a body of its own, starts a HeadlessHost, initialises the console and plays the script;
 * the Transcript that comes back holds the dumps, the sounds and the exit status. The validators
 * here are plain functions, so recorder reports through the global probe, which has to be reset
 * before a case counts its calls. Screen and heap state is read inside the run, and dumps are
 * examined after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include "tests/screen.h"

namespace tesk {
namespace {

// Every field sits here; the console's colour palette makes the three colours differ.
constexpr int16_t col = 10, row = 5;
// These are text-mode attributes, background in the high four bits. editing covers the field while
// keys are read, hilite covers a stored value once the edit is over, and plain is what
// console.attribute must hold again afterwards.
constexpr int plain = 0x1F, hilite = 0x0E, editing = 0x79;

// Reads characters straight from screen memory. A cell takes two bytes, the character first, so
// the field at row 5, column 10 starts at byte (5 * 80 + 10) * 2 = 820 of the page. A count that
// passes column 79 runs on into the next row, which is how 2000 cells from 0,0 cover 25 rows.
std::string screentext(int r, int c, int n) {
    const ScreenGeometry g = screengeometry();
    std::string s;
    for (int i = 0; i < n; i++) s += char(peekb(g.segment, uint16_t(g.pageoffset + (r * 80 + c + i) * 2)));
    return s;
}

// The counterpart of screentext for the odd bytes: the attribute of the cell at byte 820 is at
// 821.
std::vector<int> screenattrs(int r, int c, int n) {
    const ScreenGeometry g = screengeometry();
    std::vector<int> a;
    for (int i = 0; i < n; i++) a.push_back(peekb(g.segment, uint16_t(g.pageoffset + (r * 80 + c + i) * 2 + 1)));
    return a;
}

// What the validator saw, and how it answers.
struct Probe {
    // Refused calls are recorded as well, so the size of this list is the number of validations
    // and not of acceptances.
    std::vector<std::string> texts;
    // The width the validator was given: 80 for a wide field of text, however few columns it
    // shows.
    std::vector<int16_t> widths;
    std::vector<std::string> bottoms;  // screen row 24 at each call
    int refusals = 0;                  // calls refused before the first acceptance
    bool refusehelp = false;           // refuse a text that starts with the help request
};
// A hook gets no context pointer, so recorder can only reach its settings and results through a
// global. SetUp clears it, and tests that loop over cases clear it again for each one.
Probe probe;

// Records first and decides afterwards; 0 refuses the text and sends the editor back to the field,
// 1 lets it be stored.
int16_t recorder(char* text, int16_t c, int16_t r, int16_t width) {
    EXPECT_EQ(c, col);
    EXPECT_EQ(r, row);
    probe.texts.emplace_back(text, std::strlen(text));
    probe.widths.push_back(width);
    // Taken during the call, because the editor may redraw the bottom row as soon as the validator
    // has answered.
    probe.bottoms.push_back(screentext(24, 0, 80));
    // The help request is a form feed, code 12, in the first place. It is tested before the
    // countdown, so a refused help request does not use up one of the refusals.
    if (probe.refusehelp && text[0] == 12) return 0;
    if (probe.refusals > 0) {
        probe.refusals--;
        return 0;
    }
    return 1;
}

// As a filter this makes each place of a field fixed: 0 means that the character is not accepted
// at that position.
int16_t refuseall(int16_t, int16_t) { return 0; }

std::vector<int> same(int attr, int n) { return std::vector<int>(size_t(n), attr); }

// Dumps come where the script asks for them, and one more at the end of the run.
using testscreen::attrrow;
using testscreen::attrs;
using testscreen::glyphrow;

// Counts the transcript's "note 98 Hz" entries, one for each error tune. The at++ moves past the
// start of a match; without it find would return the same place forever.
int errortunes(const Transcript& t) {
    int n = 0;
    for (size_t at = 0; (at = t.text.find("note 98 Hz", at)) != std::string::npos; at++) n++;
    return n;
}

// Takes key names separated by blanks, such as "Right Ins Enter", where Script::type takes literal
// characters.
Script keyed(const std::string& names) {
    Script s;
    s.keys(names);
    return s;
}

// 80 characters without a blank, '!' to 'p'.
std::string eighty() {
    std::string s;
    // No character comes twice, so a window that is off by a single column shows a different text
    // and fails the comparison.
    for (int i = 0; i < 80; i++) s += char(0x21 + i);
    return s;
}

// What one editfield call did.
struct Edited {
    KeyCode key = 0;
    // A copy made while the run is still going, so the tests can compare it after the host is
    // gone.
    std::string stored;
    Transcript t;
};

// A field buffer as allocfields makes it.
char* field(const char* initial, int16_t width) {
    // Static because the definition holds the address of this pointer and allocfields fills it in.
    // A second call overwrites it, so this helper serves one field at a time.
    static char* var;
    // A shorter initial text is padded with blanks to the width: "abc" in 5 columns is stored as
    // "abc  ". A negative width makes a wide field, whose buffer has 80 characters whatever the
    // number of columns.
    const FieldDef f{&var, initial, col, row, width, nullptr, nullptr, nullptr};
    allocfields(&f, 1);
    return var;
}

template <class F>
Transcript run(Script s, F f, StartState start = StartState{}) {
    // The start state travels inside the script, so it has to be put there before the script is
    // moved into the host.
    s.start = std::move(start);
    HeadlessHost host(std::move(s));
    return host.runwith([&] {
        coninit(0);
        f();
    });
}

// Edits one field and checks what every way out leaves behind: the stored value
// highlighted, palette entry 0 current, the tracking flag as it was, and nothing on
// the heap but the console's own screen copy and the field's buffer.
Edited edit(const char* initial, int16_t width, CharFilter filter, int16_t advance, Script s,
            FieldHook validate = recorder, StartState start = StartState{}) {
    // The body fills key and stored through a reference while the script plays; t is assigned when
    // run returns.
    Edited e;
    e.t = run(
        std::move(s),
        [&] {
            char* buf = field(initial, width);
            // Set to a known value so that the check after the edit can tell whether editfield put
            // the flag back.
            console.tracking = 0;
            e.key = editfield(buf, col, row, width, advance, filter, validate);
            e.stored = buf;
            // The number of columns on screen: -15 gives 15, and -100 gives 80 because a wide
            // field has no more characters than that. Comparing with the start of the stored text
            // also checks that a scrolled window has gone back to its first column.
            const int shown = width < 0 ? std::min(-width, 80) : width;
            EXPECT_EQ(screentext(row, col, shown), e.stored.substr(0, size_t(shown)));
            EXPECT_EQ(screenattrs(row, col, shown), same(hilite, shown));
            EXPECT_EQ(console.attribute, plain);
            EXPECT_EQ(console.tracking, 0);
            // A working copy or a bottom-row save that outlived the edit would raise this count.
            EXPECT_EQ(heapblocks(), 2u);
        },
        std::move(start));
    EXPECT_EQ(e.t.status, 0) << e.t.text;
    return e;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        // Several tests turn on settings such as editkeepsonleave and leave them on, so the next
        // test depends on this restart.
        formsrestart();
        probe = Probe{};
    }
};

TEST_F(Editor, WidthZeroReturnsEndAtOnce) {
    // Both values are tried, since an editor that simply forced the flag to one of them would pass
    // with the other missing.
    for (const int16_t tracking : {int16_t(0), int16_t(1)}) {
        Script s;
        s.type("a");
        const Transcript t = run(std::move(s), [&] {
            char* buf = field("ignored", 0);
            console.tracking = tracking;
            // This counter does not go down when a block is freed, so it would also show a block
            // allocated and released within the call, which heapblocks cannot.
            const uint64_t allocations = heapallocations();
            const std::string before = screentext(0, 0, 2000);
            EXPECT_EQ(editfield(buf, col, row, 0, 1, printfilter, recorder), key::end);
            EXPECT_EQ(screentext(0, 0, 2000), before);
            EXPECT_EQ(console.tracking, tracking);
            EXPECT_EQ(heapallocations(), allocations);
            EXPECT_EQ(getkey(noidle), 'a');  // no key was read
        });
        EXPECT_EQ(t.status, 0);
    }
    EXPECT_TRUE(probe.texts.empty());
}

TEST_F(Editor, TelephoneTemplateStartsOnTheFirstDigitAndStepsOverFixedPlaces) {
    Script s;
    // The first dump comes while the editor waits for its first key, so it shows the opening
    // display before any typing.
    s.at(0.5).dump().at(1);
    // The digit places are 1 to 3, 6 to 8 and 10 to 13. Seven digits fill 1 to 3, 6 to 8 and 10,
    // which leaves the cursor at 11, screen column 10 + 11 = 21.
    s.type("8005551").dump().type("234");
    const Edited e = edit("(   )    -    ", 14, phonefilter, 1, std::move(s));
    ASSERT_EQ(e.t.dumps.size(), 3u);
    const std::string& first = e.t.dumps[0];
    EXPECT_NE(first.find("cursor 5,11,"), std::string::npos) << testscreen::header(first);
    EXPECT_EQ(glyphrow(first, row, col, 14), "(   )    -    ");
    EXPECT_EQ(attrrow(first, row, col, 14), attrs(editing, 14));
    // Seven digits in, the cursor has passed ")", the blank and "-".
    EXPECT_NE(e.t.dumps[1].find("cursor 5,21,"), std::string::npos) << testscreen::header(e.t.dumps[1]);
    EXPECT_EQ(glyphrow(e.t.dumps[1], row, col, 14), "(800) 555-1   ");
    // Typing the last place with advance finishes the field.
    EXPECT_EQ(e.key, key::enter);
    EXPECT_EQ(e.stored, "(800) 555-1234");
    EXPECT_EQ(probe.texts, std::vector<std::string>{"(800) 555-1234"});
    EXPECT_EQ(probe.widths, std::vector<int16_t>{14});
}

TEST_F(Editor, FieldWithNoEditablePlaceReturnsEndWithoutReadingAKey) {
    for (const int16_t advance : {int16_t(0), int16_t(1)}) {
        Script s;
        s.type("x");
        const Transcript t = run(std::move(s), [&] {
            char* buf = field("abcde", 5);
            // With no place to put the cursor the edit ends before a key is read or the validator
            // is called, yet the value is still drawn highlighted. The x left in the queue proves
            // that nothing was read.
            EXPECT_EQ(editfield(buf, col, row, 5, advance, refuseall, recorder), key::end);
            EXPECT_EQ(getkey(noidle), 'x');
            EXPECT_EQ(screentext(row, col, 5), "abcde");
            EXPECT_EQ(screenattrs(row, col, 5), same(hilite, 5));
            EXPECT_EQ(heapblocks(), 2u);
        });
        EXPECT_EQ(t.status, 0);
    }
    EXPECT_TRUE(probe.texts.empty());
}

struct KeysCase {
    const char* initial;
    int16_t width;
    CharFilter filter;
    int16_t advance;
    // The strings are held by pointer, so one built at run time has to stay alive until checkcases
    // returns.
    const char* keys;
    KeyCode returned;
    const char* stored;
    int validations;
};

void checkcases(const KeysCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const KeysCase& c = cases[i];
        SCOPED_TRACE(std::string(c.keys) + " on \"" + c.initial + "\", advance " + std::to_string(c.advance));
        // Cleared for each row, so validations counts the calls of that row alone.
        probe = Probe{};
        const Edited e = edit(c.initial, c.width, c.filter, c.advance, keyed(c.keys));
        EXPECT_EQ(e.key, c.returned);
        EXPECT_EQ(e.stored, c.stored);
        EXPECT_EQ(int(probe.texts.size()), c.validations);
    }
}

TEST_F(Editor, TypingOrRightOffTheEnd) {
    // With advance, passing the last place acts as Enter, whether by typing or by Right. Without
    // it the cursor stays on the last place: in "a b c d Enter" the d overwrites the c, giving
    // "abd". C-D moves like Right.
    const KeysCase cases[] = {
        {"", 3, nullptr, 1, "a b c", key::enter, "abc", 1},
        {"", 3, nullptr, 0, "a b c d Enter", key::enter, "abd", 1},
        {"", 3, nullptr, 1, "Right Right Right", key::enter, "   ", 1},
        {"xyz", 3, nullptr, 0, "Right Right Right q Enter", key::enter, "xyq", 1},
        {"", 3, nullptr, 0, "C-D C-D C-D q Enter", key::enter, "  q", 1},
        {"", 3, printfilter, 0, "h i Esc", key::esc, "hi ", 1},  // Esc keeps the text as Enter does
    };
    checkcases(cases, std::size(cases));
}

TEST_F(Editor, LeaveKeysKeepTheOldText) {
    const struct {
        const char* key;
        KeyCode returned;
    } leaves[] = {{"Up", key::up},    {"S-Tab", key::up},  {"C-E", key::up},    {"Down", key::down}, {"Tab", key::down},
                  {"C-X", key::down}, {"PgUp", key::pgup}, {"PgDn", key::pgdn}, {"F2", key::f2}};
    for (const auto& l : leaves) {
        // The working copy reads "zbzd" before the leaving key, with the cursor on the last place.
        // The two z are dropped and the validator is not asked, because keeping text on leaving is
        // a setting that is off here.
        const std::string keys = std::string("z Right z ") + l.key;
        const KeysCase c{"abcd", 4, printfilter, 1, keys.c_str(), l.returned, "abcd", 0};
        checkcases(&c, 1);
    }
}

TEST_F(Editor, LeftAtTheFirstEditablePlaceLeavesWithUp) {
    const char* phone = "(   )    -    ";
    // Backspace moves like Left and erases nothing. Stepping left from the first editable place
    // leaves the field and drops what was typed; in the telephone template that is the place after
    // "(", not column 0.
    const KeysCase cases[] = {
        {"abcd", 4, printfilter, 1, "Left", key::up, "abcd", 0},
        {"abcd", 4, printfilter, 1, "Backspace", key::up, "abcd", 0},
        {"abcd", 4, printfilter, 1, "Right Right Backspace Left Left", key::up, "abcd", 0},
        {"abcd", 4, printfilter, 1, "Right Left x Enter", key::enter, "xbcd", 1},
        {phone, 14, phonefilter, 1, "Left", key::up, phone, 0},
        {phone, 14, phonefilter, 1, "5 Left Left", key::up, phone, 0},
        // Left steps back over ")" and the blank to the third digit.
        {phone, 14, phonefilter, 1, "5 6 7 Left 0 Enter", key::enter, "(560)    -    ", 1},
    };
    checkcases(cases, std::size(cases));
}

// A template whose last place is fixed.
int16_t trailingdash(int16_t ch, int16_t pos) { return pos == 3 ? int16_t(0) : numberfilter(ch, pos); }

TEST_F(Editor, SkippingPastTheLastPlace) {
    // Running past a fixed last place is not the same as filling an editable one: it returns down
    // instead of enter, keeps the old text and skips the validator. Without advance the 9 lands on
    // the 3, giving "129-".
    const KeysCase cases[] = {
        {"   -", 4, trailingdash, 1, "1 2 3", key::down, "   -", 0},
        {"   -", 4, trailingdash, 1, "Right Right Right", key::down, "   -", 0},
        // Without advance the cursor comes back to the last editable place.
        {"   -", 4, trailingdash, 0, "1 2 3 9 Enter", key::enter, "129-", 1},
    };
    checkcases(cases, std::size(cases));
}

TEST_F(Editor, EndGoesAfterTheLastCharacter) {
    const struct {
        const char* initial;
        int at;  // the cursor's index after End
    } cases[] = {{"abc", 3}, {"abcdefghij", 9}, {"", 9}, {"a", 1}, {"ab  e", 5}};
    // End goes one past the last character that is not blank, but no further than the last place:
    // "ab  e" gives 5 because inner blanks count, and ten characters give 9. An empty field also
    // gives 9, not 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial);
        Script s = keyed("End");
        s.dump().keys("X Enter");
        const Edited e = edit(c.initial, 10, printfilter, 0, std::move(s));
        ASSERT_EQ(e.t.dumps.size(), 2u);
        EXPECT_NE(e.t.dumps[0].find("cursor 5," + std::to_string(col + c.at) + ","), std::string::npos)
            << testscreen::header(e.t.dumps[0]);
        // The stored value as the field pads it, so the X can be put in at the cursor's index even
        // beyond the initial text.
        std::string expect = (c.initial + std::string(10, ' ')).substr(0, 10);
        EXPECT_EQ(glyphrow(e.t.dumps[0], row, col, 10), expect);
        expect[size_t(c.at)] = 'X';
        EXPECT_EQ(e.stored, expect);
    }
}

TEST_F(Editor, InsDelAndF9InATextField) {
    // The length is fixed, so Ins pushes the last character out ("abcde" becomes "a bcd") and Del
    // brings a blank in at the end ("acde "). F9 blanks from the cursor to the end. A null filter
    // counts as a text field too.
    const KeysCase cases[] = {
        {"abcde", 5, printfilter, 0, "Right Ins Enter", key::enter, "a bcd", 1},
        {"abcde", 5, printfilter, 0, "Right Del Enter", key::enter, "acde ", 1},
        {"abcde", 5, printfilter, 0, "Right Right F9 Enter", key::enter, "ab   ", 1},
        {"abcde", 5, nullptr, 0, "Right Ins Enter", key::enter, "a bcd", 1},
        {"abcde", 5, printfilter, 0, "End Ins Enter", key::enter, "abcd ", 1},
        {"abcde", 5, printfilter, 0, "End Del Enter", key::enter, "abcd ", 1},
        {"abcde", 5, printfilter, 0, "F9 Enter", key::enter, "     ", 1},
    };
    checkcases(cases, std::size(cases));
}

TEST_F(Editor, RefusedKeysSoundTheErrorTuneAndChangeNothing) {
    // A template is no text field: Ins, Del and F9 are refused like a letter in a
    // digit place and a key the editor does not know.
    soundon = 0;  // no clicks; the error tune sounds all the same
    const Edited e = edit("(800) 555-1234", 14, phonefilter, 0, keyed("Ins Del F9 x A-X Enter"));
    // One tune for each of the five keys before Enter.
    EXPECT_EQ(errortunes(e.t), 5);
    EXPECT_EQ(e.key, key::enter);
    EXPECT_EQ(e.stored, "(800) 555-1234");
}

TEST_F(Editor, HomeF3AndF4) {
    // F3 brings back the stored text and also moves the cursor to the start: in the third row
    // Right then leads to index 1, giving "ayc  ". Had the cursor stayed after the x, the y would
    // have landed on the c.
    const KeysCase cases[] = {
        {"abc", 5, printfilter, 0, "x y Home z Enter", key::enter, "zyc  ", 1},
        {"abc", 5, printfilter, 0, "x y F3 Enter", key::enter, "abc  ", 1},
        {"abc", 5, printfilter, 0, "x F3 Right y Enter", key::enter, "ayc  ", 1},
    };
    checkcases(cases, std::size(cases));

    // F4 toggles the sound, and the setting outlasts the edit. These three calls therefore depend
    // on their order: on to off, twice toggled and still off, then on again.
    edit("abc", 5, printfilter, 0, keyed("F4 Enter"));
    EXPECT_EQ(soundon, 0);
    edit("abc", 5, printfilter, 0, keyed("F4 F4 Enter"));
    EXPECT_EQ(soundon, 0);
    edit("abc", 5, printfilter, 0, keyed("F4 Enter"));
    EXPECT_EQ(soundon, 1);
}

TEST_F(Editor, F10AndShiftF1ShowTheHelpBoxInAnOrdinaryField) {
    for (const char* key : {"F10", "S-F1", "C-F1", "A-F1"}) {
        SCOPED_TRACE(key);
        probe = Probe{};
        Script s = keyed(std::string("x ") + key);
        // The box is up at one second and has gone by 25 without a key to dismiss it. The Enter
        // after that ends the edit, with the x typed before the box still in place.
        s.at(1).dump().at(25).dump().keys("Enter");
        const Edited e = edit("abc", 5, printfilter, 0, std::move(s));
        ASSERT_EQ(e.t.dumps.size(), 3u);
        EXPECT_NE(e.t.dumps[0].find(" Verdane v. 3.0 "), std::string::npos);
        EXPECT_EQ(e.t.dumps[1].find(" Verdane v. 3.0 "), std::string::npos);
        EXPECT_EQ(glyphrow(e.t.dumps[1], row, col, 5), "xbc  ");
        EXPECT_EQ(e.stored, "xbc  ");
        EXPECT_EQ(probe.texts.size(), 1u);
    }
}

TEST_F(Editor, F1WithoutValidatorCouldBeAnything) {
    Script s = keyed("x y F1");
    // The message is looked for at one second and must have gone by six. Unlike the help box, this
    // request costs the typing: the x and y are lost.
    s.at(1).dump().at(6).dump().at(7).keys("Enter");
    const Edited e = edit("abc", 5, printfilter, 0, std::move(s), nullptr);
    ASSERT_EQ(e.t.dumps.size(), 3u);
    EXPECT_NE(e.t.dumps[0].find("Could be anything!"), std::string::npos);
    // The stored value again, in the editing colour, the cursor at its start.
    const std::string& back = e.t.dumps[1];
    EXPECT_EQ(back.find("Could be anything!"), std::string::npos);
    EXPECT_EQ(glyphrow(back, row, col, 5), "abc  ");
    EXPECT_EQ(attrrow(back, row, col, 5), attrs(editing, 5));
    EXPECT_NE(back.find("cursor 5,10,"), std::string::npos) << testscreen::header(back);
    EXPECT_EQ(e.key, key::enter);
    EXPECT_EQ(e.stored, "abc  ");
}

TEST_F(Editor, RefusingValidatorRestartsFromTheBuffer) {
    probe.refusals = 1;
    // Upper-cased, the typing is "XYZ  ", which is refused. The edit starts again from "abc",
    // shown as "ABC  ", so Right and q make "AQC  " with nothing left of the first attempt.
    Script s = keyed("x y z Enter");
    s.at(1).dump().keys("Right q Enter");
    const Edited e = edit("abc", 5, upperfilter, 0, std::move(s));
    ASSERT_EQ(e.t.dumps.size(), 2u);
    EXPECT_EQ(glyphrow(e.t.dumps[0], row, col, 5), "ABC  ");  // refilled through the filter
    EXPECT_EQ(attrrow(e.t.dumps[0], row, col, 5), attrs(editing, 5));
    EXPECT_NE(e.t.dumps[0].find("cursor 5,10,"), std::string::npos);
    EXPECT_EQ(probe.texts, (std::vector<std::string>{"XYZ  ", "AQC  "}));
    EXPECT_EQ(e.stored, "AQC  ");

    // F1 hands the validator the help request; refused, the form feed is gone.
    probe = Probe{};
    probe.refusehelp = true;
    const Edited h = edit("abc", 5, printfilter, 0, keyed("x F1 Enter"));
    // The form feed takes the first place of the working copy, over the x, so the validator sees
    // "\fbc  ". The restart reads the untouched buffer, so neither the form feed nor the x gets
    // into the stored text.
    EXPECT_EQ(probe.texts, (std::vector<std::string>{"\fbc  ", "abc  "}));
    EXPECT_EQ(h.stored, "abc  ");
}

// The bottom row of the start screen, to see it saved and put back.
StartState withbottomrow() {
    StartState st;
    st.screen.assign(2000, 0x0720);
    // A cell holds the attribute in its high byte and the character in its low byte. The
    // attributes run from 0x30 to 0x37, so column 3 has 0x33 and a restore of the letters alone
    // would be noticed.
    for (int c = 0; c < 80; c++) st.screen[24 * 80 + c] = uint16_t((0x30 + c % 8) << 8 | ('a' + c % 26));
    return st;
}
std::string bottomtext() {
    std::string s;
    // Must stay in step with the letters that withbottomrow writes.
    for (int c = 0; c < 80; c++) s += char('a' + c % 26);
    return s;
}

TEST_F(Editor, WideFieldScrollsAndFinishesOnTheEightiethCharacter) {
    const std::string text = eighty();
    Script s;
    // After 15 characters the cursor is at index 15 and has to be in the fifteenth column, so the
    // window starts at index 1. After 20 it starts at 6, which shows 14 characters and the blank
    // under the cursor.
    s.type(text.substr(0, 15)).dump().type(text.substr(15, 5)).dump().type(text.substr(20));
    const Edited e = edit("", -15, printfilter, 1, std::move(s));
    ASSERT_EQ(e.t.dumps.size(), 3u);
    // One column per character past the fifteenth; the cursor stays in the last one.
    EXPECT_EQ(glyphrow(e.t.dumps[0], row, col, 15), text.substr(1, 14) + " ");
    EXPECT_EQ(glyphrow(e.t.dumps[1], row, col, 15), text.substr(6, 14) + " ");
    EXPECT_NE(e.t.dumps[1].find("cursor 5,24,"), std::string::npos);
    EXPECT_EQ(e.key, key::enter);
    EXPECT_EQ(e.stored, text);
    EXPECT_EQ(probe.widths, std::vector<int16_t>{80});
}

TEST_F(Editor, WideFieldWithoutAdvanceStaysOnItsLastCharacter) {
    const std::string text = eighty();
    Script s;
    // The X arrives with the cursor held at index 79 and replaces the last character; the window
    // then starts at 79 - 14 = 65. Home scrolls all the way back, so the Z replaces the first
    // character.
    s.type(text).type("X").dump().keys("Home Z Enter");
    const Edited e = edit("", -15, printfilter, 0, std::move(s));
    ASSERT_EQ(e.t.dumps.size(), 2u);
    EXPECT_EQ(glyphrow(e.t.dumps[0], row, col, 15), text.substr(65, 14) + "X");
    EXPECT_NE(e.t.dumps[0].find("cursor 5,24,"), std::string::npos);
    EXPECT_EQ(e.stored, "Z" + text.substr(1, 78) + "X");
}

TEST_F(Editor, WideFieldEndAndLeft) {
    const std::string twenty = eighty().substr(0, 20);
    Script s = keyed("End");
    s.dump();
    for (int i = 0; i < 15; i++) s.keys("Left");  // 14 to the first column, then one scroll back
    s.dump().keys("Y Enter");
    const Edited e = edit(twenty.c_str(), -15, printfilter, 0, std::move(s));
    ASSERT_EQ(e.t.dumps.size(), 3u);
    // End puts the cursor at index 20, one past the text, so the window starts at 6. Fifteen steps
    // left bring it to index 5, where the Y goes.
    EXPECT_EQ(glyphrow(e.t.dumps[0], row, col, 15), twenty.substr(6) + " ");
    EXPECT_NE(e.t.dumps[0].find("cursor 5,24,"), std::string::npos);
    EXPECT_EQ(glyphrow(e.t.dumps[1], row, col, 15), twenty.substr(5, 15));
    EXPECT_NE(e.t.dumps[1].find("cursor 5,10,"), std::string::npos);
    std::string expect = twenty + std::string(60, ' ');
    expect[5] = 'Y';
    EXPECT_EQ(e.stored, expect);

    const std::string unchanged = twenty + std::string(60, ' ');
    const KeysCase left{twenty.c_str(), -15, printfilter, 0, "Right Left Left", key::up, unchanged.c_str(), 0};
    checkcases(&left, 1);
}

TEST_F(Editor, WideFieldBottomRowView) {
    const std::string seventeen = eighty().substr(0, 17);  // the window has scrolled by 3
    Script s;
    s.type(seventeen).keys("F1").dump().keys("Left").dump().keys("F1").dump().keys("F1 Enter");
    // Row 24 has to be read inside the run, right after editfield returns; the last dump comes
    // later.
    std::string bottomafter;
    const Transcript t = run(
        std::move(s),
        [&] {
            char* buf = field("", -15);
            EXPECT_EQ(editfield(buf, col, row, -15, 0, printfilter, recorder), key::enter);
            bottomafter = screentext(24, 0, 80);
            // Shows that attributes are put back along with the letters: 0x30 + 3 for column 3.
            EXPECT_EQ(screenattrs(24, 0, 80)[3], 0x33);
            EXPECT_EQ(heapblocks(), 2u);
        },
        withbottomrow());
    ASSERT_EQ(t.status, 0) << t.text;
    ASSERT_EQ(t.dumps.size(), 4u);
    // The whole text, the character under the cursor highlighted.
    EXPECT_EQ(glyphrow(t.dumps[0], 24, 0, 80), seventeen + std::string(63, ' '));
    EXPECT_EQ(attrrow(t.dumps[0], 24, 0, 80), attrs(editing, 17) + attrs(hilite, 1) + attrs(editing, 62));
    EXPECT_EQ(attrrow(t.dumps[1], 24, 0, 80), attrs(editing, 16) + attrs(hilite, 1) + attrs(editing, 63));
    // A second F1 puts the saved row back; so does leaving with the view on.
    EXPECT_EQ(glyphrow(t.dumps[2], 24, 0, 80), bottomtext());
    EXPECT_EQ(bottomafter, bottomtext());
    EXPECT_EQ(probe.texts, std::vector<std::string>{seventeen + std::string(63, ' ')});
}

TEST_F(Editor, WideFieldShiftF1IsTheHelpRequest) {
    probe.refusehelp = true;
    // In a wide field of text F1 switches the view of the bottom row, so the help request is on
    // Shift-F1. The a is lost with the refusal, and only the b typed after the restart is stored.
    Script s = keyed("F1 a S-F1");
    s.dump().keys("b Enter");
    const Edited e = edit("", -15, printfilter, 0, std::move(s), recorder, withbottomrow());
    // The saved row is back before the validator runs; the restart keeps the view on.
    EXPECT_EQ(probe.bottoms[0], bottomtext());
    ASSERT_EQ(e.t.dumps.size(), 2u);
    EXPECT_EQ(glyphrow(e.t.dumps[0], 24, 0, 80), std::string(80, ' '));
    EXPECT_EQ(attrrow(e.t.dumps[0], 24, 0, 2), attrs(hilite, 1) + attrs(editing, 1));
    EXPECT_EQ(probe.texts, (std::vector<std::string>{"\f" + std::string(79, ' '), "b" + std::string(79, ' ')}));
    EXPECT_EQ(e.stored, "b" + std::string(79, ' '));
}

TEST_F(Editor, WideFieldWithANonTextFilterIsAnOrdinaryField) {
    const std::string sevens(80, '7');
    Script s;
    s.type("12345").keys("F1 Right").type("12345123451234");
    // The first typing ends in a help request that is refused. After the restart, Right skips
    // index 0 and fourteen digits fill 1 to 14, where advance ends the edit.
    probe.refusehelp = true;
    const Transcript t = run(std::move(s), [&] {
        char* buf = field(sevens.c_str(), -15);
        const std::string bottom = screentext(24, 0, 80);
        const uint64_t allocations = heapallocations();
        EXPECT_EQ(editfield(buf, col, row, -15, 1, digitfilter, recorder), key::enter);
        EXPECT_EQ(heapallocations() - allocations, 2u);  // the 80-character copy, then the 15
        // The edit covers the first 15 characters; the other 65 of the buffer must come through
        // unchanged.
        EXPECT_EQ(std::string(buf), "712345123451234" + std::string(65, '7'));
        EXPECT_EQ(screentext(24, 0, 80), bottom);
        EXPECT_EQ(heapblocks(), 2u);
    });
    ASSERT_EQ(t.status, 0) << t.text;
    // F1 is the help request of an ordinary field, without a view; the restart kept
    // none of the typing.
    EXPECT_EQ(probe.texts, (std::vector<std::string>{"\f2345" + std::string(10, '7'), "712345123451234"}));
    EXPECT_EQ(probe.widths, (std::vector<int16_t>{15, 15}));
}

// Characters the filter refuses can come with the initial text of a wide field too.
TEST_F(Editor, WideFieldStepsOverFixedPlacesInsideItsColumns) {
    const std::string initial = std::string(14, '1') + "x";
    Script s;
    // The fourteen digits fill 0 to 13, and index 14 is fixed by the "x", so the cursor goes on to
    // 15. That lies outside the 15 columns, hence a scroll by one, and the 9 is stored at index
    // 15.
    s.type(std::string(14, '2')).dump().keys("9 Enter");
    const Edited e = edit(initial.c_str(), -15, numberfilter, 1, std::move(s));
    ASSERT_EQ(e.t.dumps.size(), 2u);
    // Stepping over the "x" scrolled the window rather than leave the field's columns.
    EXPECT_EQ(glyphrow(e.t.dumps[0], row, col, 16), std::string(13, '2') + "x  ");
    // The sixteenth cell lies just outside the field and must keep the attribute of the blank
    // screen.
    EXPECT_EQ(attrrow(e.t.dumps[0], row, col, 16), attrs(editing, 15) + attrs(0x07, 1));
    EXPECT_NE(e.t.dumps[0].find("cursor 5,24,"), std::string::npos) << testscreen::header(e.t.dumps[0]);
    EXPECT_EQ(e.stored, std::string(14, '2') + "x9" + std::string(64, ' '));

    // The last character fixed: without advance the cursor comes back to the one
    // before it, with advance the field is left.
    const std::string lastfixed = std::string(79, ' ') + "x", typed = std::string(78, ' ') + "5x";
    const KeysCase cases[] = {
        {lastfixed.c_str(), -15, numberfilter, 0, "End 5 Enter", key::enter, typed.c_str(), 1},
        {lastfixed.c_str(), -15, numberfilter, 1, "End", key::down, lastfixed.c_str(), 0},
    };
    checkcases(cases, std::size(cases));
}

// More columns than a wide field has characters: it shows and edits its 80.
TEST_F(Editor, WideFieldWiderThanItsText) {
    const std::string text = eighty();
    std::string digits;
    for (int i = 0; i < 80; i++) digits += char('0' + i % 10);
    // A blank would make a place fixed under digitfilter, so the field has to start full of digits
    // for 80 typed ones to fit.
    const std::string zeros(80, '0');
    const struct {
        CharFilter filter;
        const char* initial;  // digitfilter takes no blanks
        // A reference to text or digits above, which both outlive the loop.
        const std::string& typed;
    } cases[] = {{printfilter, "", text}, {digitfilter, zeros.c_str(), digits}};
    for (const auto& c : cases) {
        probe = Probe{};
        Script s;
        s.type(c.typed);
        const Edited e = edit(c.initial, -100, c.filter, 1, std::move(s));
        EXPECT_EQ(e.key, key::enter);
        EXPECT_EQ(e.stored, c.typed);
        EXPECT_EQ(probe.widths, std::vector<int16_t>{80});
    }
}

TEST_F(Editor, ShowfieldAndHilitefield) {
    const Transcript t = run(Script{}, [] {
        // Positions given to showfield and hilitefield count from the corner of this view: column
        // 2, row 1 becomes screen column 5 + 2 = 7, row 3 + 1 = 4.
        consetview(5, 3, 70, 20);
        console.attribute = 0x47;
        const std::string before = screentext(0, 0, 2000);
        showfield("zz", 0, 0, 0);
        showfield("zz", 0, 0, -3);
        hilitefield("zz", 0, 0, 0);
        EXPECT_EQ(screentext(0, 0, 2000), before);

        showfield("hello world", 2, 1, 5);
        // The sixth cell is compared with what stood there before, to show that drawing stops
        // after five characters.
        EXPECT_EQ(screentext(4, 7, 6), "hello" + before.substr(4 * 80 + 12, 1));
        EXPECT_EQ(screenattrs(4, 7, 5), same(0x47, 5));
        // Exactly count characters, a zero among them included.
        hilitefield("ab\0cd", 2, 2, 5);
        EXPECT_EQ(screentext(5, 7, 5), std::string("ab\0cd", 5));
        EXPECT_EQ(screenattrs(5, 7, 5), same(hilite, 5));
        // hilitefield draws in its own colour and has to put the caller's attribute back.
        EXPECT_EQ(console.attribute, 0x47);
    });
    EXPECT_EQ(t.status, 0);
}

TEST_F(Editor, FatalPaths) {
    using Body = void (*)();
    const struct {
        const char* name;
        Body f;
        const char* message;
        // Counted after the run has ended, when the console's screen copy is no longer on the
        // heap.
        size_t blocksleft;  // the field's buffer
    } cases[] = {
        {"null buffer", [] { editfield(nullptr, col, row, 5, 1, nullptr, nullptr); }, "field not allocated", 0},
        {"released field", [] { editfield(damageguard(), col, row, 5, 1, nullptr, nullptr); }, "field not allocated",
         0},
        {"no working copy",
         [] {
             char* buf = field("abc", 5);
             // The argument picks which allocation from here on fails. An ordinary field makes its
             // working copy with the first one.
             heapfailat(1);
             editfield(buf, col, row, 5, 1, nullptr, nullptr);
         },
         "edit field: out of memory", 1},
        {"no copy for a wide field made ordinary",
         [] {
             char* buf = field("", -15);
             // The first allocation is the 80-character copy; the second is the 15-character one
             // made when the filter turns the wide field into an ordinary one.
             heapfailat(2);
             editfield(buf, col, row, -15, 1, digitfilter, nullptr);
         },
         "edit field: out of memory", 1},
        {"no bottom-row save",
         [] {
             char* buf = field("", -15);
             // With a text filter the field stays wide, and its second allocation is the room for
             // the saved bottom row.
             heapfailat(2);
             editfield(buf, col, row, -15, 1, printfilter, nullptr);
         },
         "_fmalloc error", 1},
        {"zero inside the buffer",
         [] {
             char* buf = field("abcde", 5);
             // The text now ends after two characters, which no longer matches the width of 5; the
             // message shows the part before the zero, "ab".
             buf[2] = 0;
             editfield(buf, col, row, 5, 1, nullptr, nullptr);
         },
         "field size violation: 5 [ab]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script s = keyed("Enter");
        // The Enter comes at the start and must not answer the error prompt. This later key does,
        // and the elapsed time shows that the run lasted until then.
        s.at(2).keys("Space");
        const Transcript t = run(std::move(s), c.f);
        EXPECT_EQ(t.status, 255);
        EXPECT_EQ(t.output, std::string("\a\n*** error: ") + c.message + "\n\n*** press any key ");
        EXPECT_GE(t.elapsed, 2'000000);  // the prompt waited for its key
        EXPECT_EQ(heapblocks(), c.blocksleft);
    }
}

// The settings a program turns on: every way out of a changed field, with and without
// keeping what was typed.
TEST_F(Editor, KeepOnLeaveKeepsAndValidatesOnEveryWayOut) {
    struct Case {
        const char* key;
        KeyCode returned;
    };
    const Case cases[] = {{"Tab", key::down},
                          {"S-Tab", key::up},
                          {"Up", key::up},
                          {"Down", key::down},
                          {"PgUp", key::pgup},
                          {"PgDn", key::pgdn},
                          {"Left Left Left Left", key::up}};
    for (const bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (on ? " kept" : " dropped"));
            probe = Probe{};
            // Puts the setting back before each case, so that one case cannot lend its state to
            // the next.
            formsrestart();
            editkeepsonleave(on);
            // Four times Left is needed in the last case: three steps go from index 3 back to the
            // first place, and the fourth leaves the field.
            const Edited e = edit("old", 5, printfilter, 1, keyed(std::string("x y z ") + c.key));
            EXPECT_EQ(e.key, c.returned);
            EXPECT_EQ(e.stored, on ? "xyz  " : "old  ");
            EXPECT_EQ(probe.texts, on ? std::vector<std::string>{"xyz  "} : std::vector<std::string>{});
        }
    }
}

TEST_F(Editor, KeepOnLeaveLeavesAnUntouchedFieldAndF2Alone) {
    editkeepsonleave(true);
    // Moving the cursor is not a change, so leaving with Tab does not call the validator even with
    // the setting on.
    const Edited untouched = edit("old", 5, printfilter, 1, keyed("Right Tab"));
    EXPECT_EQ(untouched.key, key::down);
    EXPECT_TRUE(probe.texts.empty());  // nothing typed, nothing validated
    // F2 drops the typing whatever the setting says.
    const Edited reset = edit("old", 5, printfilter, 1, keyed("x F2"));
    EXPECT_EQ(reset.key, key::f2);
    EXPECT_EQ(reset.stored, "old  ");
}

TEST_F(Editor, KeepOnLeaveRefusedStartsTheFieldAgain) {
    editkeepsonleave(true);
    probe.refusals = 1;
    // The first Tab offers "xld  " and is refused, so the edit starts again from "old  ". The y
    // then replaces the o, and the second Tab is accepted with "yld  ".
    const Edited e = edit("old", 5, printfilter, 1, keyed("x Tab y Tab"));
    EXPECT_EQ(e.key, key::down);
    EXPECT_EQ(e.stored, "yld  ");
    EXPECT_EQ(probe.texts, (std::vector<std::string>{"xld  ", "yld  "}));
}

// The blank has to be accepted: the field starts empty, and a place whose blank the filter refuses
// would be fixed.
int16_t latin(int16_t ch, int16_t) { return ch == 0x82 || ch == 'a' || ch == ' ' ? ch : int16_t(0); }

TEST_F(Editor, HighCharactersReachTheFilterOnlyWhenAccepted) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        formsrestart();
        editaccepthigh(on);
        Script s;
        // 0x82 passes the filter and 0x81 does not, so the pair separates a refusal by the setting
        // from one by the filter.
        s.type("a").key(0x82).key(0x81).keys("Enter");
        const Edited e = edit("", 3, latin, 0, std::move(s));
        EXPECT_EQ(e.stored, on ? "a\x82 " : "a  ");
        // Refused: 0x81 by the filter, and 0x82 too when the setting is off.
        EXPECT_EQ(errortunes(e.t), on ? 1 : 2);
    }
}

TEST_F(Editor, ExitKeysEndTheEditAndKeepWhenAsked) {
    const KeyCode f5 = 0x3F00, f6 = 0x4000;
    const KeyCode both[] = {f5, f6};
    // Exit keys follow the same rule as the other leaving keys: the typing is dropped, unless
    // editkeepsonleave is on, as it is from the second edit.
    editexitkeys(both, 2);
    const Edited dropped = edit("old", 5, printfilter, 1, keyed("x F6"));
    EXPECT_EQ(dropped.key, f6);
    EXPECT_EQ(dropped.stored, "old  ");
    editkeepsonleave(true);
    const Edited kept = edit("old", 5, printfilter, 1, keyed("x F5"));
    EXPECT_EQ(kept.key, f5);
    EXPECT_EQ(kept.stored, "xld  ");
    // Off again: F5 is a key the editor refuses.
    editexitkeys(nullptr, 0);
    const Edited refused = edit("old", 5, printfilter, 1, keyed("F5 Enter"));
    EXPECT_EQ(refused.key, key::enter);
    // F5 sounds the tune once and the edit goes on until Enter.
    EXPECT_EQ(errortunes(refused.t), 1);
}

}  // namespace
}  // namespace tesk
