// Every allocation of a real formdemo run, made to fail in turn. A first run under the
// script that exercises everything counts the allocations; then run n fails the n-th
// one and must end the way its site is meant to: the console's silent 27 at start-up,
// its savescreen message with 1, the scroll message with 40 or 39, or damage control
// with its message and 255, the screen, mode and cursor given back and only the
// blocks of that moment still held.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <tesk/host/base/dump.h>
#include "demos/formdemo.h"
#include "tests/sweep/fixture.h"

namespace tesk {
namespace {

// Buffer lengths of the 17 fields, in table order: each buffer is L + 5 bytes.
constexpr int fieldlengths[17] = {8, 30, 30, 30, 30, 30, 30, 2, 10, 14, 14, 30, 15, 15, 15, 20, 80};
constexpr size_t imagebytes = 4000;

size_t fieldbytes(int count) {
    size_t n = 0;
    for (int i = 0; i < count; i++) n += size_t(fieldlengths[i]) + 5;
    return n;
}

const std::string savescreenfatal = "\n\aTESK: savescreen error: not enough k, can't continue\n";
const std::string scrollfatal = "\a\nTESK: scroll: out of memory\n";
std::string damage(const std::string& message) { return "\a\n*** error: " + message + "\n\n*** press any key "; }

// How a run ended, by its status and its output: one of the ends a site may have, or none.
enum class End {
    completed,
    startup,
    savescreen,
    scrollup,
    scrolldown,
    allocfield,
    prepscreen,
    editcopy,
    bottomsave,
    unexpected
};

const char* name(End e) {
    switch (e) {
    case End::completed: return "completed";
    case End::startup: return "start-up, 27";
    case End::savescreen: return "savescreen, 1";
    case End::scrollup: return "scrollup, 40";
    case End::scrolldown: return "scrolldown, 39";
    case End::allocfield: return "alloc field, 255";
    case End::prepscreen: return "prep screen, 255";
    case End::editcopy: return "edit field, 255";
    case End::bottomsave: return "_fmalloc error, 255";
    case End::unexpected: return "UNEXPECTED";
    }
    return "?";
}

End classify(const Transcript& t) {
    if (t.status == 0 && t.output == everythingbalance) return End::completed;
    if (t.status == 27 && t.output.empty()) return End::startup;
    if (t.status == 1 && t.output == savescreenfatal) return End::savescreen;
    if (t.status == 40 && t.output == scrollfatal) return End::scrollup;
    if (t.status == 39 && t.output == scrollfatal) return End::scrolldown;
    if (t.status == 255) {
        if (t.output == damage("alloc field: out of memory")) return End::allocfield;
        if (t.output == damage("prep screen: out of memory")) return End::prepscreen;
        if (t.output == damage("edit field: out of memory")) return End::editcopy;
        if (t.output == damage("_fmalloc error")) return End::bottomsave;
    }
    return End::unexpected;
}

std::string body(const std::string& dump) { return dump.substr(dump.find('\n') + 1); }

struct Machine {
    Adapter adapter;
    uint8_t mode;
    const char* what;
    const char* test;
};
void PrintTo(const Machine& m, std::ostream* os) { *os << m.what; }

class OutOfMemory : public FormdemoRun, public ::testing::WithParamInterface<Machine> {
protected:
    Transcript run(const StartState& start, uint64_t failat) {
        freshprogram();
        HeadlessHost host(everythingscript(start));
        return host.runwith([failat] {
            heapfailat(failat);
            formdemo();
        });
    }
};

TEST_P(OutOfMemory, EveryAllocationFailsTheWayItsSiteIsMeantTo) {
    const Machine m = GetParam();
    const StartState start = userstart(m.mode, m.adapter);
    // Start-up keeps modes 2, 3 and 7 and switches any other to 2.
    const bool modechange = m.mode != 2 && m.mode != 3 && m.mode != 7;

    // The user's screen as the program finds it.
    std::string user;
    {
        HeadlessHost host(everythingscript(start));
        user = host.runwith([] {}).dumps.back();
    }

    const Transcript normal = run(start, 0);
    const uint64_t count = heapallocations();
    ASSERT_EQ(normal.status, 0) << normal.text.substr(normal.text.size() > 3000 ? normal.text.size() - 3000 : 0);
    ASSERT_EQ(normal.output, everythingbalance);
    ASSERT_EQ(heapblocks(), 0u) << "blocks left after freefields and conclose";
    ASSERT_EQ(body(normal.dumps.back()), body(user));

    std::map<End, int> seen;
    std::vector<End> ends(count + 1, End::unexpected);
    for (uint64_t n = 1; n <= count; n++) {
        const Transcript t = run(start, n);
        const End e = classify(t);
        ends[n] = e;
        seen[e]++;
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count) + ": " + name(e));
        const ScreenGeometry g = screengeometry();
        const size_t blocks = heapblocks(), inuse = heapinuse();
        switch (e) {
        case End::unexpected:
            ADD_FAILURE() << "status " << t.status << ", output \"" << t.output << "\"\n"
                          << t.text.substr(t.text.size() > 4000 ? t.text.size() - 4000 : 0);
            break;
        case End::completed:
            // A failure that the toolkit absorbs must leave no trace at all.
            EXPECT_EQ(t.text, normal.text);
            EXPECT_EQ(blocks, 0u);
            break;
        case End::startup:
            // Nothing on the screen has changed yet, nothing is held.
            EXPECT_EQ(n, 1u);
            EXPECT_EQ(t.dumps.back(), user);
            EXPECT_EQ(blocks, 0u);
            EXPECT_EQ(console.started, 0);
            break;
        case End::savescreen:
        case End::scrollup:
        case End::scrolldown:
            // The console is not shut down: the screen and the user's copy stay.
            EXPECT_EQ(console.started, 1);
            EXPECT_NE(console.savedscreen, nullptr);
            EXPECT_GE(inuse, imagebytes);
            if (n == 2) {
                // start-up's own copy of the screen: nothing drawn yet but the mode change
                EXPECT_EQ(e, End::savescreen);
                if (modechange) EXPECT_EQ(g.mode, 2);
                else EXPECT_EQ(body(t.dumps.back()), body(user));
                EXPECT_EQ(blocks, 1u);
            }
            break;
        case End::allocfield:
        case End::prepscreen:
        case End::editcopy:
        case End::bottomsave: {
            // Damage control gave the terminal back: console down, the user's screen,
            // mode, cursor position and the normal cursor shape.
            EXPECT_EQ(console.started, 0);
            EXPECT_EQ(console.savedscreen, nullptr);
            EXPECT_EQ(body(t.dumps.back()), body(user));
            EXPECT_EQ(g.mode, start.mode);
            // A mode change at start-up put the BIOS cursor home before it was taken.
            EXPECT_EQ(g.cursorrow, modechange ? 0 : start.cursorrow);
            EXPECT_EQ(g.cursorcol, modechange ? 0 : start.cursorcol);
            EXPECT_EQ(g.cursorstart, console.cursorstart);
            EXPECT_EQ(g.cursorend, console.cursorend);
            EXPECT_FALSE(g.cursorhidden);
            // What is still held is exactly what the program held at that moment.
            if (e == End::allocfield) {
                ASSERT_GE(n, 3u);
                ASSERT_LE(n, 19u);
                EXPECT_EQ(blocks, n - 3);
                EXPECT_EQ(inuse, fieldbytes(int(n - 3)));
            } else if (e == End::prepscreen) {
                EXPECT_TRUE(blocks == 17 || blocks == 18);
                EXPECT_EQ(inuse, fieldbytes(17) + (blocks - 17) * imagebytes);
                if (blocks == 18) {
                    EXPECT_EQ(ends[n - 1], End::prepscreen);  // page 2's, after page 1's
                }
            } else if (e == End::editcopy) {
                EXPECT_EQ(blocks, 19u);
                EXPECT_EQ(inuse, fieldbytes(17) + 2 * imagebytes);
            } else {
                // The editor lets its working copy go before it calls damage control.
                EXPECT_EQ(blocks, 19u);
                EXPECT_EQ(inuse, fieldbytes(17) + 2 * imagebytes);
            }
            break;
        }
        }
    }

    // The sites in the order the script reaches them, one letter each (the letters
    // of the log line below): 7 the user's screen copy, s a screen save, f a field
    // buffer, p a screen image, e a working copy, b a bottom-row save, u and d the
    // scroll buffers of a bar menu moving up and down.
    const std::string expected = std::string("7s") +    // start-up
                                 "fffffffffffffffff" +  // the 17 buffers
                                 "pps"
                                 "s"
                                 "du" +  // pass 1: images, record menu, its hint, Up, 4th Down
                                 "e"
                                 "ss" +  // surname: help box, F1 message
                                 "eeeeee"
                                 "s"
                                 "duu" +  // to the state; its menu, Up and two scrolls down
                                 "es"
                                 "es"
                                 "e" +   // postal code F1; state F1 menu; postal code again
                                 "ee" +  // the telephones
                                 "es"
                                 "e"
                                 "e" +  // page 2: refused amount, second amount, nickname
                                 "s" +  // the blanker
                                 "eb"
                                 "s" +  // the note: bottom row, Shift-F1 message
                                 "e"
                                 "eb" +  // nickname, the note again
                                 "e"
                                 "e" +  // page 1 after running off, page 2 with PgUp
                                 "s"
                                 "e"
                                 "s"
                                 "s"
                                 "s" +    // end menu, Continue, end menu, saved, closing menu
                                 "pps" +  // pass 2: Skip
                                 "pps"
                                 "s" +  // pass 3: Delete, its message
                                 "pps"
                                 "e"
                                 "s" +  // pass 4: Edit, F2, end menu Quit
                                 "pps"
                                 "s"
                                 "s" +  // pass 5: Stop, its message, the closing menu
                                 "s";   // shut-down's screen swap
    std::string order;
    for (uint64_t n = 1; n <= count; n++) order += "c7sudfpeb?"[int(ends[n])];
    EXPECT_EQ(order, expected);
    // Every kind of site was reached.
    for (const End e : {End::startup, End::savescreen, End::scrollup, End::scrolldown, End::allocfield, End::prepscreen,
                        End::editcopy, End::bottomsave})
        EXPECT_GT(seen[e], 0) << name(e);

    std::string summary;
    for (const auto& [e, k] : seen) summary += std::string(", ") + name(e) + ": " + std::to_string(k);
    std::printf("[ sweep    ] %s: %llu allocations%s\n[ sweep    ] %s\n", m.what,
                static_cast<unsigned long long>(count), summary.c_str(), order.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formdemo, OutOfMemory,
                         ::testing::Values(Machine{Adapter::ega, 3, "VGA colour, mode 3", "Colour"},
                                           Machine{Adapter::ega, 1, "VGA, mode 1 switched to 2 and back",
                                                   "ModeChangedAndBack"},
                                           Machine{Adapter::mono, 7, "monochrome", "Monochrome"},
                                           Machine{Adapter::cga, 3, "CGA, with snow", "Cga"}),
                         [](const ::testing::TestParamInfo<Machine>& p) { return std::string(p.param.test); });

}  // namespace
}  // namespace tesk
