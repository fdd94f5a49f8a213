// A machine for video tests: reset to a chosen adapter with a detected descriptor.
#pragma once

#include <gtest/gtest.h>

#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

class Machine : public ::testing::Test {
protected:
    void start(StartState s = {}) {
        sethost(&host);
        pcreset(s);
        viddetect(&vidinfo);
    }
    void SetUp() override { start(); }
    void TearDown() override { sethost(nullptr); }

    uint16_t cellat(int row, int col) const {
        return peek(vidinfo.segment, uint16_t(vidinfo.pageoffset + (row * vidinfo.columns + col) * 2));
    }
    void fillscreen(uint16_t cell) {
        for (uint32_t off = 0; off < 0x10000; off += 2) poke(vidinfo.segment, uint16_t(off), cell);
    }

    HeadlessHost host{Script{}};
};

}  // namespace tesk
