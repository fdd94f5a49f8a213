// Keys through DOS, the idle hook, the screen blanker and the timed wait, all on the
// headless host's virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tesk/console/cursor.h>
#include <tesk/console/datetime.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/random.h>
#include <tesk/console/sound.h>
#include <tesk/console/state.h>
#include <tesk/host/base/dump.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk {
namespace {

// Feeds keystrokes to getkey, readkey and timedkey and checks what they return, how long they wait
// and what the idle hook does meanwhile. A Script places keys and screen dumps at seconds from the
// start, and a HeadlessHost plays it while runwith executes the test's lambda. The lambda stores
// results in locals, which are compared after the run together with the transcript's dumps and
// elapsed time. The console's globals outlive a host, so SetUp restarts them before each test;
// hookcalls is the tests' own and is zeroed where it is used.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { conrestart(); }
};

// Shared by every use of countinghook, so a test must zero it before its run.
int hookcalls = 0;
void countinghook() { hookcalls++; }

double seconds(int64_t micros) { return double(micros) / 1e6; }

// getkey calls the hook before it looks at the keyboard, so even a key already there costs one
// call.
TEST_F(Keyboard, KeyAlreadyWaitingCallsTheHookOnce) {
    struct Case {
        uint16_t keystroke;
        KeyCode code;
    };
    // A keystroke has the scan code in its high byte and the character in its low byte. A nonzero
    // character is returned alone, 0x1E61 giving 0x0061; with a zero character the scan code stays
    // in the high byte, as in 0x3B00 for F1.
    const Case cases[] = {
        {0x1E61, 0x0061},  // 'a'
        {keystroke::enter, 13},
        {keystroke::esc, 27},
        {keystroke::fkey(1), 0x3B00},
        {keystroke::fkey(10), 0x4400},
        {keystroke::up, 0x4800},
        {keystroke::del, 0x5300},
        {0x00FF, 0x00FF},  // a character above 127 stays a character
    };
    for (const Case& c : cases) {
        KeyCode k = 0;
        // A value the queue could not have here, so the final 0 must come from keyswaiting.
        size_t left = 99;
        hookcalls = 0;
        HeadlessHost host{Script{}};
        host.runwith([&] {
            pushkey(c.keystroke);
            k = getkey(countinghook);
            // An extended key reaches the program as two bytes, and getkey has to take both or one
            // would still be waiting.
            left = keyswaiting();
        });
        EXPECT_EQ(k, c.code) << std::hex << c.keystroke;
        EXPECT_EQ(hookcalls, 1) << std::hex << c.keystroke;
        EXPECT_EQ(left, 0u) << std::hex << c.keystroke;
    }
}

// Programs written before the keystrokes' namespace had its own name still build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
static_assert(keys::enter == keystroke::enter && keys::extended(0x3B) == keystroke::extended(0x3B));
#pragma GCC diagnostic pop

// The console's key names against the host's: each named key, typed as the script
// language names it, comes out of getkey as its constant.
TEST_F(Keyboard, NamedKeysAreWhatGetkeyReturns) {
    const KeyCode plain[10] = {key::f1, key::f2, key::f3, key::f4, key::f5,
                               key::f6, key::f7, key::f8, key::f9, key::f10};
    const KeyCode shift[10] = {key::shiftf1, key::shiftf2, key::shiftf3, key::shiftf4, key::shiftf5,
                               key::shiftf6, key::shiftf7, key::shiftf8, key::shiftf9, key::shiftf10};
    const KeyCode ctrl[10] = {key::ctrlf1, key::ctrlf2, key::ctrlf3, key::ctrlf4, key::ctrlf5,
                              key::ctrlf6, key::ctrlf7, key::ctrlf8, key::ctrlf9, key::ctrlf10};
    const KeyCode alt[10] = {key::altf1, key::altf2, key::altf3, key::altf4, key::altf5,
                             key::altf6, key::altf7, key::altf8, key::altf9, key::altf10};
    const KeyCode letters[26] = {key::ctrla, key::ctrlb, key::ctrlc, key::ctrld, key::ctrle, key::ctrlf, key::ctrlg,
                                 key::ctrlh, key::ctrli, key::ctrlj, key::ctrlk, key::ctrll, key::ctrlm, key::ctrln,
                                 key::ctrlo, key::ctrlp, key::ctrlq, key::ctrlr, key::ctrls, key::ctrlt, key::ctrlu,
                                 key::ctrlv, key::ctrlw, key::ctrlx, key::ctrly, key::ctrlz};
    std::vector<std::pair<std::string, KeyCode>> named = {
        {"Enter", key::enter},         {"Esc", key::esc},         {"Tab", key::tab},       {"S-Tab", key::backtab},
        {"Backspace", key::backspace}, {"Home", key::home},       {"End", key::end},       {"Up", key::up},
        {"Down", key::down},           {"Left", key::left},       {"Right", key::right},   {"PgUp", key::pgup},
        {"PgDn", key::pgdn},           {"Ins", key::ins},         {"Del", key::del},       {"C-Left", key::ctrlleft},
        {"C-Right", key::ctrlright},   {"C-Home", key::ctrlhome}, {"C-End", key::ctrlend}, {"C-PgUp", key::ctrlpgup},
        {"C-PgDn", key::ctrlpgdn},
    };
    for (int i = 0; i < 10; i++) {
        // Built in two steps: GCC 12's -O3 takes the joined text for an overlapping copy.
        std::string f = "F";
        f += std::to_string(i + 1);
        named.insert(named.end(), {{f, plain[i]}, {"S-" + f, shift[i]}, {"C-" + f, ctrl[i]}, {"A-" + f, alt[i]}});
    }
    for (int i = 0; i < 26; i++) named.emplace_back(std::string("C-") + char('A' + i), letters[i]);
    for (const auto& [name, code] : named) {
        const std::optional<uint16_t> keystroke = keystroke::byname(name);
        ASSERT_TRUE(keystroke) << name;
        KeyCode k = 0;
        HeadlessHost host{Script{}};
        host.runwith([&] {
            pushkey(*keystroke);
            k = getkey(noidle);
        });
        EXPECT_EQ(k, code) << name;
    }
}

// The script's key lands at 2 seconds, so getkey must poll repeatedly with nothing to read.
TEST_F(Keyboard, WaitingCallsTheHookBeforeEveryPoll) {
    Script s;
    s.at(2).key(keystroke::fkey(1));
    HeadlessHost host(s);
    KeyCode k = 0;
    hookcalls = 0;
    const Transcript t = host.runwith([&] { k = getkey(countinghook); });
    EXPECT_EQ(k, 0x3B00);
    EXPECT_GT(hookcalls, 1);
    // Each look at the keyboard is a poll of the host, and each one has a hook call before it.
    EXPECT_EQ(host.polls(), size_t(hookcalls));
    // The key is noticed by a poll after it lands, so the wait may end slightly later than 2
    // seconds.
    EXPECT_NEAR(seconds(t.elapsed), 2.0, 0.06);
}

// A descriptor the program watches is looked at during the wait for a key: its call
// comes while the program waits, and no more once it is unwatched.
TEST_F(Keyboard, AWatchedDescriptorIsCalledFromTheWait) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // The callback is a plain function without captures, so its descriptor and count travel
    // through the void pointer.
    struct Seen {
        int fd;
        int calls = 0;
    } seen{pipe[0]};
    Script s;
    // The two keys end the two waits, the first with the descriptor watched and the second
    // without.
    s.at(1).key('a').at(2).key('b');
    HeadlessHost host(s);
    KeyCode first = 0, second = 0;
    host.runwith([&] {
        watchdescriptor(
            pipe[0],
            [](void* d) {
                auto& w = *static_cast<Seen*>(d);
                char c;
                // Reading the byte empties the pipe; left unread, it would keep the descriptor
                // ready and the count would not stay at one.
                if (::read(w.fd, &c, 1) == 1) w.calls++;
            },
            &seen);
        // Written before the wait begins, so the descriptor is ready at its first look.
        EXPECT_EQ(::write(pipe[1], "x", 1), 1);
        first = getkey(noidle);
        // Descriptor -1 ends the watch. The "y" written next stays unread, and the count must
        // still be 1 after the second wait.
        watchdescriptor(-1, nullptr, nullptr);
        EXPECT_EQ(::write(pipe[1], "y", 1), 1);
        second = getkey(noidle);
    });
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(second, 'b');
    EXPECT_EQ(seen.calls, 1);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A watched descriptor that is closed (POLLNVAL) or whose writer went (POLLHUP) is
// dropped from the wait and its call made once, not again at every look.
TEST_F(Keyboard, AWatchedDescriptorThatDiesIsDroppedAndToldOnce) {
    for (const bool closereader : {true, false}) {
        SCOPED_TRACE(closereader ? "closed" : "hung up");
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        int calls = 0;
        Script s;
        s.at(1).key('a').at(50).key('b');
        HeadlessHost host(s);
        KeyCode first = 0, second = 0;
        host.runwith([&] {
            watchdescriptor(
                pipe[0], [](void* d) { ++*static_cast<int*>(d); }, &calls);
            ::close(pipe[closereader ? 0 : 1]);
            first = getkey(noidle);
            EXPECT_EQ(watcheddescriptor(), -1);
            second = getkey(noidle);
        });
        EXPECT_EQ(first, 'a');
        EXPECT_EQ(second, 'b');
        EXPECT_EQ(calls, 1);
        ::close(pipe[closereader ? 1 : 0]);
    }
}

TEST_F(Keyboard, FlushDiscardsEveryWaitingByte) {
    Script s;
    s.at(1).key('z');
    HeadlessHost host(s);
    KeyCode k = 0;
    int64_t emptyflush = -1;
    host.runwith([&] {
        flushkeys();  // nothing waiting: returns at once
        // Virtual microseconds since the start, so the limit below is one millisecond.
        emptyflush = host.elapsed();
        // Two extended keys of two bytes each surround a plain one. A flush that stopped between
        // the bytes of a pair would make getkey return something other than the 'z' that comes at
        // 1 second.
        pushkey(keystroke::fkey(1));
        pushkey(0x1E61);
        pushkey(keystroke::left);
        flushkeys();
        k = getkey(noidle);
    });
    EXPECT_LT(emptyflush, 1000);
    EXPECT_EQ(k, 'z');  // no scan code left over from the extended keys
}

// The values with the top bit set show that the byte is widened without its sign: 0x84 must give
// 0x0084, not 0xFF84.
TEST_F(Keyboard, ShiftStateIsTheBiosFlagByteWidened) {
    for (const uint8_t flags : {uint8_t(0x00), uint8_t(0x03), uint8_t(0x84), uint8_t(0xFF)}) {
        // A starting value that differs from every flag tried, so a result of 0 is a real one.
        uint16_t got = 0xDEAD;
        HeadlessHost host{Script{}};
        host.runwith([&] {
            setshiftflags(flags);
            got = shiftstate();
        });
        EXPECT_EQ(got, flags);
    }
}

// The transcript must start with the bell and hold no second one, and nothing may reach standard
// output.
TEST_F(Keyboard, BeepSoundsTheBellThroughTheConsole) {
    HeadlessHost host{Script{}};
    const Transcript t = host.runwith([] { beep(); });
    EXPECT_EQ(t.text.find("bell "), 0u) << t.text;
    EXPECT_EQ(t.text.find("bell ", 1), std::string::npos);
    EXPECT_TRUE(t.output.empty());
}

// Counts each "note " anywhere in the transcript; the search resumes one character after a match,
// so none is counted twice.
size_t notes(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("note "); at != std::string::npos; at = text.find("note ", at + 1)) n++;
    return n;
}

TEST_F(Keyboard, ReadkeyClicksOnlyWhenSoundIsOn) {
    for (const int16_t on : {int16_t(1), int16_t(0)}) {
        // A global that readkey consults; the loop ends with it switched off.
        soundon = on;
        Script s;
        s.at(1).key(keystroke::fkey(2));
        HeadlessHost host(s);
        KeyCode k = 0;
        const Transcript t = host.runwith([&] { k = readkey(); });
        EXPECT_EQ(k, 0x3C00);
        // One click is six notes. The key code is the same with sound on or off.
        EXPECT_EQ(notes(t.text), on ? 6u : 0u) << t.text;
    }
}

// The timed wait.

struct Timed {
    // Not 0, because 0 is what timedkey returns when the time runs out.
    KeyCode key = 0xFFFF;
    int64_t took = -1;  // virtual microseconds in timedkey
    uint16_t minute = 0, second = 0;
};

// Runs timedkey once on a host of its own and reports the key, the time taken and the clock
// afterwards. With preload an F1 is already waiting when timedkey is called.
Timed timed(Script s, uint16_t tenths, bool preload = false) {
    Timed r;
    // An hour of virtual time in microseconds, well above the longest wait used here, 300 seconds.
    s.timeout = 3600'000000;
    HeadlessHost host(s);
    host.runwith([&] {
        if (preload) pushkey(keystroke::fkey(1));
        r.key = timedkey(tenths);
        // Taken before dostime, so reading the clock is not part of the measured time.
        r.took = host.elapsed();
        uint16_t h, hs;
        dostime(&h, &r.minute, &r.second, &hs);
    });
    return r;
}

TEST_F(Keyboard, TimedKeyRunsOutAfterItsTenths) {
    struct Case {
        uint16_t tenths;
        double seconds;
    };
    // 600 and more: measured on the whole time of day, so the full time is waited.
    for (const Case c : {Case{40, 4}, Case{200, 20}, Case{1, 0.1}, Case{599, 59.9}, Case{600, 60}, Case{3000, 300}}) {
        const Timed r = timed(Script{}, c.tenths);
        EXPECT_EQ(r.key, 0) << c.tenths;
        // The wait may run up to 0.06 seconds over but may not end early: 1 tenth takes at least
        // 0.1 seconds.
        EXPECT_GE(seconds(r.took), c.seconds) << c.tenths;
        EXPECT_LT(seconds(r.took), c.seconds + 0.06) << c.tenths;
    }
}

// F1 at 1.5 seconds cuts a 4-second wait short. The following getkey must return the 'q' of second
// 2, which shows that neither byte of F1 was left behind.
TEST_F(Keyboard, TimedKeyEndsAtAKeyAndConsumesIt) {
    Script s;
    s.at(1.5).key(keystroke::fkey(1)).at(2).key('q');
    HeadlessHost host(s);
    KeyCode k = 0, next = 0;
    int64_t when = 0;
    host.runwith([&] {
        k = timedkey(40);
        when = host.elapsed();
        next = getkey(noidle);
    });
    EXPECT_EQ(k, 0x3B00);
    EXPECT_NEAR(seconds(when), 1.5, 0.06);
    EXPECT_EQ(next, 'q');
}

// The keyboard is looked at before the time is judged, so a waiting key is returned even when n is
// 0.
TEST_F(Keyboard, TimedKeyTakesAWaitingKeyAtOnce) {
    for (const uint16_t n : {uint16_t(0), uint16_t(40), uint16_t(1000)}) {
        const Timed r = timed(Script{}, n, true);
        EXPECT_EQ(r.key, 0x3B00) << n;
        EXPECT_LT(r.took, 1000) << n;
    }
    // Without a key, n = 0 ends after its first look at the clock.
    const Timed none = timed(Script{}, 0);
    EXPECT_EQ(none.key, 0);
    EXPECT_LT(none.took, 120000);
}

// Four seconds from 10:00:58 end at 10:01:02. The seconds go from 58 down to 2, so the elapsed
// time cannot be taken from the seconds field alone.
TEST_F(Keyboard, TimedKeyAllowsForTheTurnOfTheMinute) {
    const Timed r = timed(Script::parse("start 1988-09-30 10:00:58"), 40);
    EXPECT_EQ(r.key, 0);
    EXPECT_EQ(r.minute, 1);
    EXPECT_EQ(r.second, 2);
    // A long wait across midnight.
    const Timed m = timed(Script::parse("start 1988-09-30 23:59:30"), 1200);
    EXPECT_EQ(m.minute, 1);
    EXPECT_EQ(m.second, 30);
    EXPECT_NEAR(seconds(m.took), 120, 0.06);
}

// timedkey waits without the blanker's work: no deadline is set, and the random state keeps the
// index 54 it has after a restart.
TEST_F(Keyboard, TimedKeyLeavesTheBlankerAlone) {
    const Timed r = timed(Script{}, 40);
    EXPECT_EQ(r.key, 0);
    EXPECT_EQ(blankdeadline, 0);
    EXPECT_EQ(randomstate.j, 54);
}

// The blanker.

// A user's screen that no blank can be mistaken for.
Script userscreen(const char* start = "1988-09-30 10:00:00") {
    Script s = Script::parse(std::string("start ") + start);
    s.start.screen.resize(2000);
    // Letters only, in attribute 0x1E, so neither the characters nor the attributes match the
    // spaces and 07 of a blanked screen.
    for (size_t i = 0; i < 2000; i++) s.start.screen[i] = uint16_t((0x1E << 8) | ('A' + i % 26));
    s.start.cursorrow = 3;
    s.start.cursorcol = 7;
    return s;
}

// Reads a dump as one header line, 25 lines of characters and 25 lines of attributes, two hex
// digits to a cell. Blank means a hidden cursor, spaces everywhere and attribute 07 throughout.
bool blank(const std::string& dump) {
    std::istringstream in(dump);
    std::string line;
    std::getline(in, line);
    if (line.find(" hidden") == std::string::npos) return false;
    for (int r = 0; r < 25; r++) {
        std::getline(in, line);
        if (line != std::string(80, ' ')) return false;
    }
    for (int r = 0; r < 25; r++) {
        std::getline(in, line);
        for (size_t c = 0; c < line.size(); c += 2)
            if (line.compare(c, 2, "07") != 0) return false;
    }
    return true;
}

// The console fields that must be the same after a blank and a wake as before it.
struct Console {
    Viewport view;
    int16_t row, column, attribute, tracking;
    bool operator==(const Console& o) const {
        return view.left == o.view.left && view.right == o.view.right && view.top == o.view.top &&
               view.bottom == o.view.bottom && row == o.row && column == o.column && attribute == o.attribute &&
               tracking == o.tracking;
    }
};

Console snapshot() { return {console.viewport, console.row, console.column, console.attribute, console.tracking}; }

// A console in a state of its own that the blanking must give back.
void busyconsole() {
    coninit(0);
    consetview(10, 5, 30, 15);
    // Relative to the view just set, this is column 13, row 7.
    congoto(3, 2);
    console.attribute = 0x4E;
    conshape(2, 5);
    // Nonzero, so the 0 found after the screen has been restored is a visible change.
    console.windowfill = 0x20;
}

// The deadline is the current minute plus 8 and is passed when the clock's minute exceeds it. From
// 10:00 that is minute 608, passed at 10:09, 540 seconds after the start.
TEST_F(Keyboard, BlanksAtTheNinthMinuteAndGivesEverythingBack) {
    Script s = userscreen();
    s.at(539.9).dump();
    s.at(540.1).dump();
    // The wake at 10:10 sets a deadline of minute 618, passed at 10:19, which is 1140 seconds
    // after the start.
    s.at(600).keys("F1");  // wakes the screen and is thrown away, both bytes
    s.at(630).dump();
    s.at(1139.9).dump();  // a whole idle period again from the wake
    s.at(1140.1).dump();
    // This key only wakes the second blank; the one after it is what getkey returns.
    s.at(1200).type("x");
    s.at(1210).type("y");
    HeadlessHost host(s);
    std::string before;
    Console was{}, now{};
    KeyCode k = 0;
    int16_t fill = -1;
    const Transcript t = host.runwith([&] {
        busyconsole();
        // Taken after busyconsole, which moves the cursor and changes its shape, so later dumps
        // can be compared with it whole.
        before = screendump();
        was = snapshot();
        k = getkey(blanker);
        now = snapshot();
        fill = console.windowfill;
    });
    ASSERT_EQ(t.status, 0) << t.text;
    // Stops here if a dump is missing, before the indexes below are used.
    ASSERT_GE(t.dumps.size(), 5u);
    EXPECT_EQ(k, 'y');
    EXPECT_EQ(t.dumps[0], before);
    EXPECT_TRUE(blank(t.dumps[1])) << t.dumps[1];
    EXPECT_EQ(t.dumps[2], before);
    EXPECT_EQ(t.dumps[3], before);
    EXPECT_TRUE(blank(t.dumps[4])) << t.dumps[4];
    EXPECT_TRUE(now == was);
    EXPECT_EQ(fill, 0);            // restored through restorescreen
    EXPECT_NE(randomstate.j, 54);  // stirred on every poll
}

// Whatever moment within the loop a key lands, it starts the idle period afresh.
TEST_F(Keyboard, AKeyStartsANewIdlePeriod) {
    // Nine moments 0.02 seconds apart spread the key over 0.16 seconds of the polling loop.
    for (int step = 0; step < 9; step++) {
        const double at = 300 + step * 0.02;
        Script s = userscreen();
        s.at(at).type("a");
        s.at(541).dump();  // past the first deadline
        // Deadlines count whole minutes, so each key from 300 to 300.16 seconds, all at 10:05,
        // blanks at 10:14, second 840. For the last one these dumps fall at 839.96 and 840.46, on
        // either side of it.
        s.at(at + 539.8).dump();
        s.at(at + 540.3).dump();
        // The screen is blank by now, so this key is spent on waking it and the second getkey
        // returns the next.
        s.at(at + 600).type("x");
        s.at(at + 610).type("y");
        HeadlessHost host(s);
        std::string before;
        KeyCode k1 = 0, k2 = 0;
        const Transcript t = host.runwith([&] {
            busyconsole();
            before = screendump();
            // The screen has not blanked yet, so this key is returned and not thrown away.
            k1 = getkey(blanker);
            k2 = getkey(blanker);
        });
        ASSERT_GE(t.dumps.size(), 3u) << at;
        EXPECT_EQ(k1, 'a') << at;
        EXPECT_EQ(k2, 'y') << at;
        EXPECT_EQ(t.dumps[0], before) << at;
        EXPECT_EQ(t.dumps[1], before) << at;
        EXPECT_TRUE(blank(t.dumps[2])) << at;
    }
}

TEST_F(Keyboard, DeadlinesNearMidnight) {
    // 23:50 + 8 is minute 1438: passed at 23:59.
    {
        Script s = userscreen("1988-09-30 23:50:00");
        // 540 seconds after 23:50 the clock reads 23:59, minute 1439, the first above 1438.
        s.at(539.9).dump();
        s.at(540.1).dump();
        s.at(600).type("x");
        s.at(610).type("y");
        HeadlessHost host(s);
        std::string before;
        KeyCode k = 0;
        const Transcript t = host.runwith([&] {
            busyconsole();
            before = screendump();
            k = getkey(blanker);
        });
        ASSERT_GE(t.dumps.size(), 2u);
        EXPECT_EQ(k, 'y');
        EXPECT_EQ(t.dumps[0], before);
        EXPECT_TRUE(blank(t.dumps[1]));
    }
    // 23:51 + 8 and 23:52 + 8 are minutes 1439 and 1440, which the clock never
    // passes: after midnight the count starts again from 0, and only a key lets a
    // new deadline be taken.
    for (const int startminute : {51, 52}) {
        // Seconds left until midnight: 540 from 23:51 and 480 from 23:52. The script's later times
        // are counted from there.
        const double tomidnight = (60 - startminute) * 60;
        Script s = userscreen(startminute == 51 ? "1988-09-30 23:51:00" : "1988-09-30 23:52:00");
        s.at(tomidnight + 120).dump();  // 00:02
        s.at(tomidnight + 890).dump();  // 00:14:50
        // At 00:15 the key takes a new deadline, minute 23, passed at 00:24, which is 1440 seconds
        // after midnight.
        s.at(tomidnight + 900).type("a");
        s.at(tomidnight + 1439.9).dump();  // 00:23:59.9
        s.at(tomidnight + 1440.1).dump();  // 00:24
        s.at(tomidnight + 1500).type("x");
        s.at(tomidnight + 1510).type("y");
        HeadlessHost host(s);
        std::string before;
        KeyCode k1 = 0, k2 = 0;
        const Transcript t = host.runwith([&] {
            busyconsole();
            before = screendump();
            k1 = getkey(blanker);
            k2 = getkey(blanker);
        });
        ASSERT_GE(t.dumps.size(), 4u) << startminute;
        EXPECT_EQ(k1, 'a') << startminute;
        EXPECT_EQ(k2, 'y') << startminute;
        EXPECT_EQ(t.dumps[0], before) << startminute;
        EXPECT_EQ(t.dumps[1], before) << startminute;
        EXPECT_EQ(t.dumps[2], before) << startminute;
        EXPECT_TRUE(blank(t.dumps[3])) << startminute;
    }
}

TEST_F(Keyboard, BlankingWithoutMemoryForTheScreenIsFatal) {
    Script s = userscreen();
    s.at(600).type("x");
    HeadlessHost host(s);
    const Transcript t = host.runwith([] {
        coninit(0);
        // Set after coninit, so the allocation that fails is the one the blanker needs to save the
        // screen.
        heapfailat(1);
        getkey(blanker);
    });
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.output, "\n\aTESK: savescreen error: not enough k, can't continue\n");
    // Memory is asked for only when the screen is about to blank, so the program runs the full
    // nine minutes first and never reaches the key at 600.
    EXPECT_NEAR(seconds(t.elapsed), 540, 0.2);
}

// For the terminal host every idle poll may block for a tick; a wait that draws
// nothing must keep every poll idle, so the polls stay near the tick rate.
TEST_F(Keyboard, WaitingWithTheBlankerPollsAtTheTickRate) {
    Script s = userscreen();
    // Comes before the 540-second deadline, so the screen is never blanked and the whole run is
    // plain waiting.
    s.at(300).type("a");
    HeadlessHost host(s);
    const Transcript t = host.runwith([] {
        coninit(0);
        getkey(blanker);
    });
    // Averaged over the run in virtual time, so the figure does not depend on the speed of the
    // machine running the test.
    const double rate = double(host.polls()) / seconds(t.elapsed);
    std::printf("getkey with the blanker: %zu polls in %.1f virtual seconds, %.1f per second\n", host.polls(),
                seconds(t.elapsed), rate);
    EXPECT_LT(rate, 25.0);
}

}  // namespace
}  // namespace tesk
