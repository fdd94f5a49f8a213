// The additive generator and its seeding.
#include <gtest/gtest.h>

#include <vector>

#include <tesk/console/random.h>
#include <tesk/console/state.h>
#include <tesk/host/headless/headless.h>

namespace tesk {
namespace {

class Random : public ::testing::Test {
protected:
    void SetUp() override { conrestart(); }
};

TEST_F(Random, FirstValuesFromTheInitialTable) {
    EXPECT_EQ(nextrandom(), 50198);  // 44292 + 5906
    EXPECT_EQ(randomstate.table[0], 50198);
    EXPECT_EQ(nextrandom(), 5479);  // 60 + 5419
    EXPECT_EQ(randomstate.table[1], 5479);
}

// Each value is the one 55 steps back plus the one 31 steps back, modulo 65536,
// the initial table standing for the 55 values before the first.
TEST_F(Random, LagsOf31And55Over16BitWords) {
    std::vector<uint16_t> x(std::begin(randomstate.table), std::end(randomstate.table));
    bool wrapped = false;
    for (int n = 0; n < 2000; n++) {
        const uint32_t sum = uint32_t(x[x.size() - 55]) + x[x.size() - 31];
        wrapped |= sum > 0xFFFF;
        const uint16_t got = nextrandom();
        ASSERT_EQ(got, uint16_t(sum)) << "value " << n;
        x.push_back(got);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(randomstate.j, 2000 % 55 == 0 ? 54 : 2000 % 55 - 1);
}

// The library generator's sequences for seeds 1 and 0, as every C library of its
// kind gives them.
TEST_F(Random, SeedingAddsTheLibrarySequenceForTheHundredths) {
    struct Case {
        int hundredths;
        std::vector<uint16_t> sequence;
    };
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
        {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
    };
    for (const Case& c : cases) {
        randomstate = RandomState{};
        Script s = Script::parse("start 1988-09-30 10:00:00");
        s.startmicros += c.hundredths * 10000;
        HeadlessHost host(s);
        host.runwith([] { seedrandom(); });
        const RandomState initial;
        for (size_t i = 0; i < c.sequence.size(); i++)
            EXPECT_EQ(randomstate.table[i], uint16_t(initial.table[i] + c.sequence[i]))
                << "seed " << c.hundredths << " entry " << i;
        EXPECT_EQ(randomstate.j, 54);
        EXPECT_EQ(randomstate.k, 23);
    }
}

}  // namespace
}  // namespace tesk
