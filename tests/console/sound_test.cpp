// Speaker: the timer divisor, the gate, notes and the tunes as the speaker plays them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <tesk/console/sound.h>
#include <tesk/console/state.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk {
namespace {

// Checks the speaker routines through the bytes they write to the timer ports 0x42 and 0x43 and
// the gate port 0x61, and through the note lines and elapsed time in the host's transcript. tone
// only loads the timer, speakeron and speakeroff only work the gate, and note is expected to
// combine them with a wait. The tune tests set the global soundon themselves before each run.
class Speaker : public ::testing::Test {
protected:
    void SetUp() override { conrestart(); }
    template <class F>
    Transcript run(F f) {
        // The host lives only as long as this call, so the tests copy the port writes out inside
        // the lambda.
        HeadlessHost host{Script{}};
        return host.runwith(f);
    }
};

using Bytes = std::vector<uint8_t>;

// The divisor is the timer clock over the pitch, rounded down: 1000 Hz gives 1193, or 0x04A9, sent
// as 0xA9 and then 0x04. When the quotient is above 65535 a zero is loaded, which the timer counts
// as 65536.
TEST_F(Speaker, ToneLoadsTheDivisorLowByteFirst) {
    struct Case {
        uint16_t hz;
        Bytes data;
    };
    const Case cases[] = {
        {1000, {0xA9, 0x04}},                         // 1193
        {20, {0x0B, 0xE9}},                           // 59659, above 32767: written unsigned
        {19, {0x4E, 0xF5}},                           // 62798, the lowest that fits
        {18, {0x00, 0x00}},                           // too low to fit: the timer's longest period
        {1, {0x00, 0x00}},    {65535, {0x12, 0x00}},  // 18
    };
    for (const Case& c : cases) {
        Bytes data, control, gate;
        run([&] {
            tone(c.hz);
            data = portwrites(0x42);
            control = portwrites(0x43);
            gate = portwrites(0x61);
        });
        EXPECT_EQ(data, c.data) << c.hz << " Hz";
        // Comparing the whole list also proves that the control byte is written just once per
        // tone.
        EXPECT_EQ(control, Bytes{0xB6}) << c.hz << " Hz";
        EXPECT_TRUE(gate.empty()) << c.hz << " Hz: tone must not open the gate";
    }
}

// No divisor exists for 0 Hz, so neither timer port may be touched.
TEST_F(Speaker, ToneOfZeroLeavesTheTimerAlone) {
    Bytes data, control;
    run([&] {
        tone(0);
        data = portwrites(0x42);
        control = portwrites(0x43);
    });
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(control.empty());
}

TEST_F(Speaker, GateChangesOnlyItsTwoBits) {
    Bytes gate;
    run([&] {
        outportb(0x61, 0xFC);
        speakeron();
        speakeroff();
        outportb(0x61, 0x01);
        speakeron();
        speakeroff();
        gate = portwrites(0x61);
    });
    // The two direct writes are logged too. From 0xFC the gate goes to 0xFF and back; from 0x01 it
    // goes to 0x03 and then 0x00, so closing clears both bits, whichever were set before.
    EXPECT_EQ(gate, (Bytes{0xFC, 0xFF, 0xFC, 0x01, 0x03, 0x00}));
}

TEST_F(Speaker, RestOnlyWaits) {
    Bytes d42, d43, d61;
    const Transcript t = run([&] {
        note(0, 500);
        d42 = portwrites(0x42);
        d43 = portwrites(0x43);
        d61 = portwrites(0x61);
    });
    EXPECT_TRUE(d42.empty());
    EXPECT_TRUE(d43.empty());
    EXPECT_TRUE(d61.empty());
    // Elapsed time is in microseconds and the loop length in nanoseconds. Multiplying before
    // dividing keeps the fraction until the end.
    EXPECT_EQ(t.elapsed, 500 * int64_t(busyloopnanos) / 1000);
    EXPECT_EQ(t.text.find("note "), std::string::npos);
}

TEST_F(Speaker, NoteOfNoLoopsOpensAndClosesTheGate) {
    Bytes gate, data;
    const Transcript t = run([&] {
        note(1000, 0);
        gate = portwrites(0x61);
        data = portwrites(0x42);
    });
    EXPECT_EQ(data, (Bytes{0xA9, 0x04}));
    // Port 0x61 starts out as 0x30, so opening gives 0x33 and closing gives 0x30 again.
    EXPECT_EQ(gate, (Bytes{0x33, 0x30}));
    EXPECT_EQ(t.elapsed, 0);
}

struct Tune {
    const char* name;
    void (*play)();
    // False for a tune that sounds even when soundon is 0.
    bool obeyssoundon;
    std::vector<std::pair<int, int>> notes;  // Hz, loops
};

const Tune tunes[] = {
    {"clicktune", clicktune, true, {{466, 38}, {1865, 27}, {466, 60}, {1865, 30}, {466, 28}, {1865, 17}}},
    {"clicktune2", clicktune2, true, {{392, 38}, {1568, 27}, {392, 60}, {1568, 30}, {392, 28}, {1568, 17}}},
    {"menutune", menutune, true, {{587, 2000}, {784, 4000}, {880, 2000}}},
    {"prompttune", prompttune, true, {{392, 4000}, {440, 2000}, {294, 2000}}},
    {"errortune",
     errortune,
     false,
     {{46, 250},
      {185, 600},
      {740, 350},
      {46, 150},
      {185, 800},
      {740, 250},
      {46, 250},
      {185, 600},
      {740, 350},
      {46, 250},
      {185, 600},
      {740, 350},
      {46, 400},
      {185, 400},
      {740, 400},
      {46, 250},
      {185, 600},
      {740, 350},
      {98, 1600}}},
};

// The notes the host heard, as "Hz loops" with the pitch the timer really made.
std::vector<std::string> heard(const std::string& text) {
    std::vector<std::string> out;
    const std::regex line("note (\\d+) Hz (\\d+) us");
    // The microseconds are turned back into loops by multiplying by 1000 and dividing by
    // busyloopnanos. The division rounds down, so a time that had itself been rounded down could
    // come out one loop short.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str() + " " + std::to_string(std::stoll((*it)[2].str()) * 1000 / busyloopnanos));
    return out;
}

TEST_F(Speaker, TunesPlayTheirNotesAndLeaveTheGateClosed) {
    for (const Tune& tune : tunes) {
        // Starts with both gate bits set, so the check fails if the port is never read.
        uint8_t gate = 0xFF;
        soundon = 1;
        const Transcript t = run([&] {
            tune.play();
            gate = portvalue(0x61);
        });
        std::vector<std::string> want;
        // The divisor is a whole number, so the pitch heard differs from the one asked for: 1865
        // Hz gives divisor 639, which sounds as 1867 Hz.
        for (const auto& [hz, loops] : tune.notes)
            want.push_back(std::to_string(timerclock / (timerclock / uint32_t(hz))) + " " + std::to_string(loops));
        EXPECT_EQ(heard(t.text), want) << tune.name;
        EXPECT_EQ(gate & 3, 0) << tune.name;
        EXPECT_EQ(gate & ~3, 0x30) << tune.name << ": other gate bits changed";
    }
}

TEST_F(Speaker, OnlyErrortuneSoundsWhenSoundIsOff) {
    for (const Tune& tune : tunes) {
        // SetUp calls conrestart, which puts soundon back to 1, so the setting does not leak into
        // another test.
        soundon = 0;
        size_t writes = 0;
        const Transcript t = run([&] {
            tune.play();
            // A muted tune must not touch any of the three ports, not even to close the gate.
            writes = portwrites(0x42).size() + portwrites(0x43).size() + portwrites(0x61).size();
        });
        if (tune.obeyssoundon) {
            EXPECT_EQ(writes, 0u) << tune.name;
            EXPECT_EQ(t.elapsed, 0) << tune.name;
        } else {
            EXPECT_EQ(heard(t.text).size(), tune.notes.size()) << tune.name;
        }
    }
}

}  // namespace
}  // namespace tesk
