// windemo's allocations, each made to fail in turn. The only ones are the rectangle
// routines' staging blocks, which can do without: every run must give exactly the
// transcript of a run in which nothing fails.
#include <gtest/gtest.h>

#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include "demos/windemo.h"

namespace tesk {
namespace {

TEST(WindemoOutOfMemory, EveryFailedAllocationLeavesTheRunAsItWas) {
    for (const Adapter adapter : {Adapter::ega, Adapter::cga, Adapter::mono}) {
        SCOPED_TRACE(int(adapter));
        Script s;
        s.start.adapter = adapter;
        s.start.mode = adapter == Adapter::mono ? 7 : 3;
        // Each stage, windows opened and closed, is in the transcript.
        for (const double t : {1.0, 3.0, 5.0, 7.5, 10.5, 11.5, 12.5}) s.at(t).dump();
        HeadlessHost host(s);
        const Transcript normal = host.run(windemo);
        const uint64_t count = heapallocations();
        ASSERT_EQ(normal.status, 0);
        EXPECT_EQ(heapblocks(), 0u);
        // One staging block for each save and each restore of the three windows.
        ASSERT_EQ(count, 6u);
        for (uint64_t n = 1; n <= count; n++) {
            const Transcript t = host.runwith([n] {
                heapfailat(n);
                windemo();
            });
            EXPECT_EQ(t.text, normal.text) << "allocation " << n;
            EXPECT_EQ(heapblocks(), 0u) << "allocation " << n;
        }
    }
}

}  // namespace
}  // namespace tesk
