/*
 * Runs the window demonstration on the headless host and checks the screens it leaves at set
 * virtual times. stages() builds the script of timed dumps, host.run plays the program against it,
 * and the tests read glyphs and attributes back out of the dump text. The dump times must fall
 * between the demonstration's steps, so a change to its pace means a change in stages() too. The
 * last test runs windelay alone to check how it counts seconds.
 */
#include <gtest/gtest.h>

#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include "demos/windemo.h"
#include "tests/screen.h"

namespace tesk {
namespace {

// Dumps at each stage of the demonstration: background, the three windows opened,
// then closed in reverse order, then the end.
Script stages() {
    Script s;
    // Seven timed dumps, to which the run adds one at its end, so the tests expect eight: 0 is the
    // background, 1 to 3 the windows opening, 4 to 6 their closing, and 7 the final screen.
    for (const double t : {1.0, 3.0, 5.0, 7.5, 10.5, 11.5, 12.5}) s.at(t).dump();
    return s;
}

uint16_t cell(const std::string& dump, int row, int col) {
    // Takes one cell's attribute as hex text and reads it in base 16, so "1F" gives 0x1F.
    return uint16_t(std::stoi(testscreen::attrrow(dump, row, col, 1), nullptr, 16));
}

TEST(Windemo, WindowsOpenAndCloseBackToWhatTheyCovered) {
    HeadlessHost host(stages());
    const Transcript t = host.run(windemo);
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(t.dumps.size(), 8u);
    const auto& d = t.dumps;
    // Dumps 2 and 4 lie on either side of the third window's life, 1 and 5 of the second's, 0 and
    // 6 of the first's. Equal text means each window put back what it had covered.
    EXPECT_EQ(d[4], d[2]);  // third window closed: as before it opened
    EXPECT_EQ(d[5], d[1]);
    EXPECT_EQ(d[6], d[0]);
    // The first window over its background.
    const testscreen::Rows firstwindow = testscreen::picture(R"(
Text Window Demonstration Text Window
Te┌───────────────────────────────┐ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te│ Open the first window here... │ow
Te└───────────────────────────────┘ow
Text Window Demonstration Text Window
)");
    // Rows 4 to 15 and columns 0 to 36, both ends included: 12 rows of 37 characters, which takes
    // in a margin of background on each side.
    EXPECT_EQ(testscreen::glyphrows(d[1], 4, 0, 15, 36), firstwindow);
    EXPECT_EQ(t.elapsed, 13'000000);  // thirteen virtual seconds; no real waiting
    EXPECT_TRUE(t.output.empty());
    EXPECT_NE(d[0].find("Text Window Demonstration Text Window Demonstration Text Window Demonstration   \n"),
              std::string::npos);
    // The end: blank in 0x07, the cursor where it was.
    EXPECT_EQ(d[7].find_first_not_of(" \n", d[7].find('\n')), d[7].find("0707"));
    EXPECT_EQ(d[7].substr(0, d[7].find('\n')), "mode 3, 25x80, cursor 0,0, shape 6-7");
}

TEST(Windemo, AttributesByDisplay) {
    struct Case {
        Adapter adapter;
        uint16_t inside[3];
    };
    for (const Case c : {Case{Adapter::ega, {0x1F, 0x4F, 0x6F}}, Case{Adapter::mono, {0x0F, 0x70, 0x0F}},
                         Case{Adapter::cga, {0x1F, 0x4F, 0x6F}}}) {
        Script s = stages();
        s.start.adapter = c.adapter;
        HeadlessHost host(s);
        const Transcript t = host.run(windemo);
        ASSERT_EQ(t.dumps.size(), 8u);
        // Dump 3 is the one with all three windows open, so one screen serves for the three
        // insides.
        const std::string& all = t.dumps[3];
        EXPECT_EQ(cell(all, 7, 10), c.inside[0]);
        EXPECT_EQ(cell(all, 4, 60), c.inside[1]);
        EXPECT_EQ(cell(all, 15, 40), c.inside[2]);
        for (const auto& [r, col] : {std::pair{5, 2}, {2, 74}, {22, 25}, {9, 60}}) EXPECT_EQ(cell(all, r, col), 0x0F);
        EXPECT_EQ(t.dumps[6], t.dumps[0]);
        if (c.adapter == Adapter::cga) {
            EXPECT_EQ(videostats().unsynced, 0u);
        }
    }
}

TEST(Windemo, BackgroundOnEveryRowOf43) {
    Script s;
    // With 43 rows the background has to follow the screen's height rather than a fixed 25.
    s.start.rows = 43;
    s.at(1).dump();
    HeadlessHost host(s);
    const Transcript t = host.run(windemo);
    ASSERT_GE(t.dumps.size(), 1u);
    const std::string& d = t.dumps[0];
    EXPECT_EQ(d.substr(0, d.find('\n')), "mode 3, 43x80, cursor 0,0, shape 6-7");
    size_t rows = 0;
    const std::string line = "Text Window Demonstration Text Window Demonstration Text Window Demonstration   \n";
    // Each full row of background matches once, line end included, so the matches count the rows.
    for (size_t at = d.find(line); at != std::string::npos; at = d.find(line, at + 1)) rows++;
    EXPECT_EQ(rows, 43u);
}

TEST(Windemo, DelayCountsWholeSecondsOfTheCalendarClock) {
    // Each case is the microseconds already gone in the starting second, the delay asked for, and
    // the time it really takes. Started 900000 into a second, a delay of 2 sees the first turn
    // after 100000 and the second a full second later: 1'100000 in all.
    for (const auto& [startfrac, wait, want] :
         {std::tuple{0, 2.0, 2'000000}, {900000, 2.0, 1'100000}, {999000, 1.0, 1000}, {0, 4.0, 4'000000}}) {
        Script s;
        s.startmicros += startfrac;
        HeadlessHost host(s);
        // A plain copy, since before C++20 a lambda cannot capture a structured binding.
        const double w = wait;
        const Transcript t = host.runwith([w] { windelay(w); });
        // Ends at the first look at the clock after the whole seconds have turned.
        EXPECT_GE(t.elapsed, want);
        EXPECT_LT(t.elapsed, want + 1000) << startfrac << " " << wait;
    }
}

}  // namespace
}  // namespace tesk
