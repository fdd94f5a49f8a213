// formdemo's form loop ten thousand times over: "Skip this record" again and again,
// then "Stop searching" and "Exit program". Memory in use must be the same at every
// pass. Each pass begins with the record menu's tune, when the program holds the
// user's screen, the 17 buffers and the two images it has just read: one sample per
// pass is taken there, as the speaker starts. Every look at the clock or the keyboard
// is sampled too; in a skip there are two kinds, page 1's date being drawn and the
// record menu waiting with its screen save, so exactly two levels may show.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "demos/formdemo.h"
#include "tests/sweep/fixture.h"
#include "tests/sweep/hostwatch.h"

namespace tesk {
namespace {

using Level = std::pair<size_t, size_t>;  // bytes in use, blocks

constexpr int passes = 10000;
constexpr uint32_t menutunefirstnote = 587;

class FormdemoSoak : public FormdemoRun {};

TEST_F(FormdemoSoak, TenThousandPassesHoldTheSameMemory) {
    Script s;
    s.start = userstart();
    s.outputisconsole = false;
    // One pass every quarter of a second, about twice what a pass takes (the record
    // menu's tune alone is 80 ms), so the program waits for each.
    constexpr double interval = 0.25;
    for (int i = 0; i < passes; i++) s.at(1 + i * interval).keys("Down Enter");
    const double end = 2 + passes * interval;
    s.at(end).keys("Down Down Down Enter");  // "What, just like that?!" for 4 seconds
    s.at(end + 6).keys("Down Enter");

    HeadlessHost host(s);
    HostWatch watch(host);
    std::vector<Level> atpass;
    std::map<Level, long> atpoll;
    watch.onspeaker = [&](uint32_t hz) {
        if (hz == menutunefirstnote) atpass.emplace_back(heapinuse(), heapblocks());
    };
    watch.onpoll = [&](bool) {
        // Only while skipping: the last pass's message and menu hold more.
        if (atpass.empty() || atpass.size() > size_t(passes)) return;
        atpoll[{heapinuse(), heapblocks()}]++;
    };
    const Transcript t = host.runwith([&] {
        watch.install();
        formdemo();
    });

    ASSERT_EQ(t.status, 0) << "after " << t.elapsed / 1000000 << " virtual seconds and " << atpass.size() << " passes";
    EXPECT_EQ(t.output, "*** Balance: $10.00Dr\n\n");
    EXPECT_EQ(heapblocks(), 0u);
    EXPECT_EQ(heapinuse(), 0u);

    // Every skip and the last pass began with the record menu.
    ASSERT_EQ(atpass.size(), size_t(passes) + 1);
    const Level first = atpass.front();
    EXPECT_EQ(first.second, 20u);  // the user's screen, 17 buffers, 2 images
    size_t differing = 0;
    for (const Level& l : atpass) differing += l != first;
    EXPECT_EQ(differing, 0u) << "first pass " << first.first << " bytes, last " << atpass.back().first;
    ASSERT_EQ(atpoll.size(), 2u);
    const Level drawing = atpoll.begin()->first, inmenu = atpoll.rbegin()->first;
    EXPECT_EQ(drawing, first);
    EXPECT_EQ(inmenu, Level(first.first + 4000, 21));  // and the menu's screen save
    EXPECT_GE(atpoll.begin()->second, long(passes) - 1);
    EXPECT_GE(atpoll.rbegin()->second, long(passes));
}

}  // namespace
}  // namespace tesk
