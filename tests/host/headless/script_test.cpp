// The script language's values and the headless clock over long waits.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <tesk/host/base/runner.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {
namespace {

// Gives the message of the runtime_error that parse throws, or an empty string when the script is
// accepted, so one comparison covers both outcomes. Another exception type is not caught here and
// would fail the calling test.
std::string parseerror(const std::string& text) {
    try {
        Script::parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(Script, ValuesOutOfRangeAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;  // the start of the message; nullptr: accepted
    };
    // The good cases at the end fix the limit: a moment of 1e9 seconds is accepted. Waits add up
    // against it, so two of 6e8 reach 1.2e9 and the second one's line is named, though each is in
    // range alone. 1e300 is a number out of range, while 1e400 does not fit a double and is
    // refused as no time at all. The dates run from 1980 to 2099, need two-digit fields and must
    // exist: 29 February passes in 2000 and not in 2021.
    const Case cases[] = {
        {"wait nan\n", "script line 1: wait wants a time in seconds"},
        {"at inf\n", "script line 1: at wants a time in seconds"},
        {"at -inf\n", "script line 1: at wants a time in seconds"},
        {"wait -1\n", "script line 1: wait runs from 0 to"},
        {"at 1e300\n", "script line 1: at runs from 0 to"},
        {"at 9e12\n", "script line 1: at runs from 0 to"},
        {"at 1e400\n", "script line 1: at wants a time in seconds"},
        {"wait 5x\n", "script line 1: wait wants a time in seconds"},
        {"wait\n", "script line 1: wait wants a time in seconds"},
        {"dump\nwait 6e8\nwait 6e8\n", "script line 3: wait goes past"},
        {"at 9e8\nwait 2e8\n", "script line 2: wait goes past"},
        {"timeout -5\n", "script line 1: timeout runs from 0 to"},
        {"timeout abc\n", "script line 1: timeout wants a time in seconds"},
        {"timeout nan\n", "script line 1: timeout wants a time in seconds"},
        {"timeout 1e19\n", "script line 1: timeout runs from 0 to"},
        {"start 2020-13-45 99:99:99\n", "script line 1: start wants a date and time"},
        {"start 2021-02-29 10:00:00\n", "script line 1: start wants a date and time"},
        {"start 1979-12-31 23:59:59\n", "script line 1: start wants a date and time"},
        {"start 2100-01-01 00:00:00\n", "script line 1: start wants a date and time"},
        {"start 2020-01-01 24:00:00\n", "script line 1: start wants a date and time"},
        {"start 99999999999-01-01 00:00:00\n", "script line 1: start wants a date and time"},
        {"start 2020-1-1 0:0:0\n", "script line 1: start wants a date and time"},
        {"start 2020-01-01 00:00:00 extra\n", "script line 1: start wants a date and time"},
        {"mode 99999999999999999999\n", "script line 1: no such text mode"},
        {"codepage 1252\n", "script line 1: no such code page"},
        {"codepage\n", "script line 1: no such code page"},
        {"codepage 852 866\n", "script line 1: no such code page"},
        {"key a\ncodepage 852\n", "script line 2: codepage comes before the events"},
        {"typeutf8 \xc5\x81\n", "script line 1: code page 437 has no \xc5\x81"},
        {"codepage 866\ntypeutf8 \xc5\x81\n", "script line 2: code page 866 has no \xc5\x81"},
        {"typeutf8 a\xff\n", "script line 1: typeutf8's text is not UTF-8"},
        // In range.
        {"at 0\nwait 0.5\nwait 1e9\n", "script line 3: wait goes past"},
        {"at 1e9\n", nullptr},
        {"wait 999999999.5\n", nullptr},
        {"timeout 0\ntimeout 1e9\n", nullptr},
        {"start 2000-02-29 23:59:59\n", nullptr},
        {"start 1980-01-01 00:00:00\n", nullptr},
        {"start 2099-12-31 23:59:59\n", nullptr},
        {"codepage 852\ntypeutf8 \xc5\x81\xc3\xb3"
         "d\xc5\xba # not a comment\n",
         nullptr},
    };
    for (const Case& c : cases) {
        const std::string e = parseerror(c.text);
        if (!c.error) EXPECT_EQ(e, "") << c.text;
        else EXPECT_EQ(e.rfind(c.error, 0), 0u) << c.text << " gave: " << e;
    }
    // The methods keep the same limits when a script is built in code, where there is no text line
    // to name.
    EXPECT_THROW(Script().at(-1), std::runtime_error);
    EXPECT_THROW(Script().wait(1e18), std::runtime_error);
}

TEST(Script, StartSetsTheClockToThatMoment) {
    const Script s = Script::parse("start 2000-02-29 23:59:59\n");
    // Microseconds since the start of 1970, with the script's time taken as UTC: midnight of that
    // day is 951782400 seconds, and 86399 more give 951868799. A conversion through the local time
    // zone would shift it.
    EXPECT_EQ(s.startmicros, 951868799'000000);
}

// DOS function 08h waits for a key and returns its code in AL without echo, so a test's screen
// holds just what the test puts there. With no key in the script the call does not return, and the
// host has to end the run.
int readonekey() {
    Regs r;
    r.ah = 0x08;
    int86(0x21, r);
    return r.al;
}

// DOS function 2Ch reads the time of day. The answer is dropped: callers need the call itself, as
// a program does that keeps asking for the time instead of waiting for a key.
void clockread() {
    Regs r;
    r.ah = 0x2C;
    int86(0x21, r);
}

TEST(Script, TheCodePageIsTypedInAndNamedByEachDumpMadeInIt) {
    // Łódź typed in 852 and put on the screen, dumped; then the program switches to 866,
    // in which the same codes read Эвdл.
    HeadlessHost h(
        Script::parse("codepage 852\nat 1\ntypeutf8 \xc5\x81\xc3\xb3"
                      "d\xc5\xba\nkey Enter\n"));
    const Transcript t = h.runwith([&] {
        viddetect(&vidinfo);
        vidclear(0x07, &vidinfo);
        for (int col = 0;; col++) {
            const int k = readonekey();
            // Enter arrives as a carriage return and ends the loop before it is put on the screen,
            // leaving the four letters in columns 0 to 3.
            if (k == '\r') break;
            vidputcell(uint8_t(k), 0, col, 0x07, &vidinfo);
        }
        // This has to come before the switch: the cells hold bare codes, and a dump turns them
        // into letters by the code page in force when it is made. The second dump counted below
        // shows the same cells after the switch.
        h.dumpnow("at");
        setcodepage(866);
    });
    ASSERT_EQ(t.dumps.size(), 2u);
    const auto line = [](const std::string& dump, int n) {
        std::istringstream in(dump);
        std::string l;
        for (int i = 0; i <= n; i++) std::getline(in, l);
        return l;
    };
    EXPECT_EQ(line(t.dumps[0], 0), "mode 3, 25x80, cursor 0,0, shape 6-7, code page 852");
    // Seven bytes are the four letters in UTF-8, three of two bytes and the plain d, which cuts
    // off the rest of the row. The literal is split before the d because a hex escape takes in
    // every hex digit that follows, d included.
    EXPECT_EQ(line(t.dumps[0], 1).substr(0, 7),
              "\xc5\x81\xc3\xb3"
              "d\xc5\xba");
    EXPECT_EQ(line(t.dumps[1], 0), "mode 3, 25x80, cursor 0,0, shape 6-7, code page 866");
    EXPECT_EQ(line(t.dumps[1], 1).substr(0, 7),
              "\xd0\xad\xd0\xb2"
              "d\xd0\xbb");
}

TEST(HeadlessClock, AWaitForAKeyAloneJumpsToTheKey) {
    Script s;
    s.at(1e6).type("x");  // eleven and a half days
    HeadlessHost h(s);
    int key = 0;
    const Transcript t = h.runwith([&] { key = readonekey(); });
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(t.status, 0);
    EXPECT_LT(h.polls(), 5000u);  // ticking the whole way takes eighteen million
    // The key is due at 1e6 seconds, here in microseconds. The upper bound leaves 0.1 second, less
    // than two ticks of 54925 microseconds, so a jump may not overshoot by much.
    EXPECT_GE(t.elapsed, 1'000'000'000000);
    EXPECT_LT(t.elapsed, 1'000'000'100000);
}

TEST(HeadlessClock, AProgramWaitingOnNothingStopsAtTheTimeoutAsTickingWould) {
    // The timeout lands where ticking would have ended it: on a tick after the last
    // turn of the seconds before it.
    for (const double timeout : {100.0, 3e8}) {
        Script s = Script::parse("timeout " + std::to_string(timeout) + "\n");
        HeadlessHost h(s);
        // No key is scripted, so the read cannot be satisfied and the timeout ends the run with
        // status -1.
        const Transcript t = h.runwith([] { readonekey(); });
        EXPECT_EQ(t.status, -1);
        // For 100 seconds the limit is 100'000'000, and the run must end after it but no later
        // than 100'054'925, one tick on. The 3e8 case shows that the long jump keeps this
        // precision and still needs few polls.
        const int64_t limit = int64_t(timeout) * 1000000;
        EXPECT_GT(t.elapsed, limit) << timeout;
        EXPECT_LE(t.elapsed, limit + 54925) << timeout;
        EXPECT_LT(h.polls(), 5000u) << timeout;
    }
    // The same end whether or not the clock jumped on the way.
    Script s = Script::parse("timeout 100\n");
    HeadlessHost ticking(s);
    const Transcript watched = ticking.runwith([] {
        // The loop has no exit of its own, so the host must stop the program from inside the
        // interrupt call.
        for (;;) clockread();
    });
    HeadlessHost jumping(s);
    const Transcript waited = jumping.runwith([] { readonekey(); });
    // Equal to the microsecond: a jump must land on the same tick that step-by-step ticking would
    // have reached, or a run's length would depend on how the program waits.
    EXPECT_EQ(watched.elapsed, waited.elapsed);
}

TEST(HeadlessClock, AProgramWatchingTheClockSeesEveryTick) {
    Script s;
    s.at(1e6).type("x");
    HeadlessHost h(s);
    int64_t longest = 0;
    h.runwith([&] {
        int64_t last = h.elapsed();
        // The loop ends by itself after ten minutes of the host's time, long before the key at 1e6
        // seconds, which stays unread. That distant key is there to tempt the clock into a jump.
        while (h.elapsed() < 600'000000) {  // ten minutes of a busy wait on the clock
            clockread();
            longest = std::max(longest, h.elapsed() - last);
            last = h.elapsed();
        }
    });
    // One tick is the largest step allowed. A jump while the program watches the clock would show
    // up here as a longer gap.
    EXPECT_LE(longest, 54925);
}

TEST(HeadlessClock, AStreamedTranscriptIsTheSameAndKeepsNothing) {
    Script s;
    s.at(1).dump().at(2).type("ab").at(3).dump();
    const auto program = [] {
        stdputs("hello\n");
        readonekey();
        readonekey();
    };
    HeadlessHost kept(s);
    const Transcript k = kept.runwith(program);
    std::ostringstream out;
    HeadlessHost streamed(s);
    // Set before the run, so that the transcript goes to the stream from its first line. The kept
    // run of the same script and program gives the text to compare with.
    streamed.stream(&out);
    const Transcript t = streamed.runwith(program);
    EXPECT_EQ(out.str(), k.text);
    EXPECT_EQ(t.text, "");
    EXPECT_TRUE(t.dumps.empty());
    EXPECT_EQ(t.output, "");
    EXPECT_EQ(t.status, k.status);

    // A stream that fails ends the run.
    std::ostringstream broken;
    // The stream is bad from the start, so the first write to it fails. The run then ends with -1
    // before second 1, where the script has its first event.
    broken.setstate(std::ios::badbit);
    HeadlessHost failing(s);
    failing.stream(&broken);
    const Transcript f = failing.runwith(program);
    EXPECT_EQ(f.status, -1);
    EXPECT_LT(f.elapsed, 1'000000);
}

TEST(Runner, AProgramCarriesItsStateAndTheRunnerGetsTheWordsAfterTheProgramsOwn) {
    struct Ledger {
        int runs = 0;
    } ledger;
    // The program captures the ledger by reference, so the count goes on from run to run and
    // through both ways of running: 41 and 42 from the host, 43 and 44 through the runner.
    const Program program = [&ledger] { return 40 + ++ledger.runs; };
    HeadlessHost host(Script{});
    EXPECT_EQ(host.run(program).status, 41);
    EXPECT_EQ(host.run(program).status, 42);

    // Static, so the runner's lambda can fill it without a capture.
    static std::vector<std::string> seen;
    const Runner runner = [](int argc, char** argv, const Program& p) {
        seen.assign(argv, argv + argc);
        // The shortened list must end in a null pointer, as main's own argv does.
        EXPECT_EQ(argv[argc], nullptr);
        return p();
    };
    char name[] = "prog", form[] = "FORM", script[] = "SCRIPT", out[] = "OUT";
    char* argv[] = {name, form, script, out, nullptr};
    // The fourth argument is the index of the first word to pass on. With 2, the program's name
    // stays and FORM is dropped; with 4, equal to the count, just the name is left.
    EXPECT_EQ(runwithrest(runner, 4, argv, 2, program), 43);
    EXPECT_EQ(seen, (std::vector<std::string>{"prog", "SCRIPT", "OUT"}));
    EXPECT_EQ(runwithrest(runner, 4, argv, 4, program), 44);
    EXPECT_EQ(seen, std::vector<std::string>{"prog"});
}

TEST(Runner, AnExceptionOutOfTheProgramEndsTheRunWithItsMessage) {
    HeadlessHost host(Script{});
    // The return type is spelled out because the body only throws, and would otherwise be deduced
    // as void where an int is wanted.
    const Transcript t = host.run([]() -> int {
        stdputs("before\n");
        throw std::runtime_error("the stock file is gone");
    });
    EXPECT_EQ(t.status, exceptionstatus);
    EXPECT_EQ(t.escaped, "the stock file is gone");
    // The order matters: output made before the throw is written first, then the exception, then
    // the exit status.
    EXPECT_NE(t.text.find("output \"before\\n\"\nexception: the stock file is gone\nexit 70 "), std::string::npos)
        << t.text;
    // A thrown int carries no message, so a fixed text stands in for it, with the same status. The
    // host is used again here after a run that ended in an exception.
    const Transcript odd = host.runwith([] { throw 5; });
    EXPECT_EQ(odd.status, exceptionstatus);
    EXPECT_EQ(odd.escaped, "an exception that is no std::exception");
    // The host's own errors are not the program's.
    EXPECT_THROW(host.run([]() -> int { throw PictureError("no room"); }), PictureError);
}

}  // namespace
}  // namespace tesk
