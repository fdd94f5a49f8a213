// The speaker as sound: the tunes rendered from headless runs and listened to, the
// renderer's timing across buffers, and high notes without aliasing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include <tesk/console/sound.h>
#include <tesk/host/base/speaker.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/pc.h>

#include "demos/formdemo.h"
#include "tests/sound/listen.h"
#include "tests/sweep/fixture.h"

namespace tesk {
namespace {

constexpr double delay = double(SpeakerSound::delaynanos) / 1e9;
// The renderer's low-pass puts the middle of an edge a little after the edge itself.
constexpr double onsettol = 0.0001;

std::string tempwav() {
    char name[] = "/tmp/tesk-sound-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

// Runs f headless with the sound going to a WAV file, and reads it back.
template <class F>
std::vector<int16_t> heard(F f, Transcript* t = nullptr) {
    Script s;
    s.audio = tempwav();
    HeadlessHost host(s);
    const Transcript run = host.runwith(f);
    std::vector<int16_t> samples;
    std::string why;
    EXPECT_TRUE(listen::readwav(s.audio, samples, why)) << why;
    std::remove(s.audio.c_str());
    if (t) *t = run;
    return samples;
}

// Hands the speaker's changes to a test instead of the headless host.
class Tap final : public Host {
public:
    Tap(HeadlessHost& h, std::function<void(const SpeakerChange&)> f) : inner_(h), f_(std::move(f)) {}
    void poll(bool idle) override { inner_.poll(idle); }
    int64_t nowmicros() override { return inner_.nowmicros(); }
    void busy(uint64_t micros) override { inner_.busy(micros); }
    void bell() override {}
    int64_t clocknanos() override { return inner_.clocknanos(); }
    void speaker(const SpeakerChange& c) override { f_(c); }
    void output(const char*, size_t) override {}
    bool outputisconsole() override { return true; }
    [[noreturn]] void exit(int status) override { inner_.exit(status); }

private:
    HeadlessHost& inner_;
    std::function<void(const SpeakerChange&)> f_;
};

struct Tune {
    const char* name;
    void (*play)();
};
const Tune tunes[] = {
    {"click", clicktune}, {"click2", clicktune2}, {"menu", menutune}, {"prompt", prompttune}, {"error", errortune}};

TEST(Sound, EachTuneIsHeardAsItsNotesThenSilence) {
    for (const Tune& tune : tunes) {
        soundon = 1;
        const auto s = heard([&] {
            busyloop(1000);  // 10 ms of silence first
            tune.play();
            busyloop(5000);
        });
        const auto b = listen::bursts(s);
        ASSERT_EQ(b.size(), 1u) << tune.name;
        EXPECT_NEAR(b[0].start, 0.010 + delay, onsettol) << tune.name << ": not heard at its time plus the delay";
        const auto c = listen::checkburst(s, b[0], listen::tune(tune.name), 0.001, true);
        EXPECT_TRUE(c.ok) << tune.name << "\n" << listen::describe(c);
        EXPECT_TRUE(listen::silentfrom(s, b[0].end + 0.001)) << tune.name << ": sound after its end";
        EXPECT_TRUE(listen::silentfrom(std::vector<int16_t>(s.begin(), s.begin() + 480), 0)) << tune.name;
    }
}

// The tunes' longer notes have their pitch and length in the sound itself.
TEST(Sound, LongNotesShowTheirPitchAndLength) {
    struct Case {
        const char* name;
        void (*play)();
        std::vector<int> measurable;  // notes, from 0, whose pitch and length show
    };
    const Case cases[] = {
        {"menu", menutune, {0, 1, 2}}, {"prompt", prompttune, {0, 1, 2}}, {"error", errortune, {1, 4, 7, 10, 16, 18}}};
    for (const Case& k : cases) {
        soundon = 1;
        const auto s = heard(k.play);
        const auto b = listen::bursts(s);
        ASSERT_EQ(b.size(), 1u) << k.name;
        const auto c = listen::checkburst(s, b[0], listen::tune(k.name), 0.001, true);
        for (const int i : k.measurable) {
            const auto& h = c.notes[size_t(i)];
            EXPECT_NEAR(h.measuredhz, h.hz, 0.01 * h.hz) << k.name << " note " << i;
            EXPECT_NEAR(h.length, listen::tune(k.name)[size_t(i)].loops * 10e-6, 0.001) << k.name << " note " << i;
        }
    }
}

TEST(Sound, AClickIsTwoMillisecondsOfSound) {
    soundon = 1;
    const auto s = heard([] {
        busyloop(123);  // anywhere between two samples
        clicktune();
    });
    const auto b = listen::bursts(s);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(b[0].start, 0.00123 + delay, onsettol);
    EXPECT_NEAR(b[0].end - b[0].start, 0.002, 0.00005);
}

TEST(Sound, WithSoundOffOnlyTheErrorTuneIsHeard) {
    soundon = 0;
    const auto s = heard([] {
        for (const Tune& t : tunes) {
            t.play();
            busyloop(2000);
        }
    });
    soundon = 1;
    const auto b = listen::bursts(s);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(listen::checkburst(s, b[0], listen::tune("error"), 0.001, true).ok);
}

// The same changes rendered a buffer at a time, whatever the buffers, give the same
// samples as one long rendering: nothing is lost or stretched at a buffer's edge.
TEST(Sound, BuffersDoNotChangeTheSound) {
    std::vector<SpeakerChange> changes;
    HeadlessHost host{Script{}};
    Tap tap(host, [&](const SpeakerChange& c) { changes.push_back(c); });
    host.runwith([&] {
        sethost(&tap);
        soundon = 1;
        busyloop(77);
        clicktune();
        menutune();
        errortune();
        sethost(&host);
    });
    ASSERT_FALSE(changes.empty());
    const size_t total = 48000 / 4;
    std::vector<int16_t> whole(total);
    {
        SpeakerSound r(0);
        for (const auto& c : changes) r.change(c);
        r.render(whole.data(), whole.size());
    }
    for (const size_t buffer : {size_t(1), size_t(7), size_t(256), size_t(1000)}) {
        SpeakerSound r(0);
        std::vector<int16_t> parts(total);
        size_t given = 0;
        for (size_t at = 0; at < total; at += buffer) {
            // Changes arrive as a host's would: only those due by the end of this buffer.
            const int64_t until = int64_t((at + buffer) * 1000000000ull / 48000);
            while (given < changes.size() && changes[given].at < until) r.change(changes[given++]);
            r.render(parts.data() + at, std::min(buffer, total - at));
        }
        EXPECT_EQ(parts, whole) << "buffers of " << buffer;
    }
    SpeakerSound r(0);
    EXPECT_TRUE(r.quiet());
}

// Power at f, from a Hann-windowed stretch of the samples.
double power(const std::vector<int16_t>& s, size_t from, size_t n, double f) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; i++) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
        sum += w * s[from + i] * std::polar(1.0, -2 * std::numbers::pi * f * double(i) / 48000);
    }
    return std::norm(sum);
}

TEST(Sound, HighNotesHaveNoAliases) {
    // Count 170: about 7019 Hz. Its odd harmonics above half the sample rate would fold
    // back to these frequencies if the edges were not band-limited.
    const double f = 1193180.0 / 170;
    const double folded[] = {7 * f - 48000, 13 * f - 96000, 96000 - 11 * f, 5 * f - 48000 + 0.0};
    SpeakerSound r(0);
    SpeakerChange c;
    c.count = 170;
    c.gate = c.data = c.restart = true;
    r.change(c);
    std::vector<int16_t> s(48000);
    r.render(s.data(), s.size());
    const double fundamental = power(s, 1000, 32768, f);
    for (const double alias : folded) {
        const double db = 10 * std::log10(power(s, 1000, 32768, std::abs(alias)) / fundamental);
        EXPECT_LT(db, -60) << "energy at " << std::abs(alias) << " Hz";
    }
}

TEST(Sound, ABuzzRingsTheBellOncePerRefusal) {
    // Two refusals back to back, with and without the click between; a menu tune rings
    // nothing.
    struct Case {
        int16_t sound;
        int rings;
        void (*play)();
    };
    const Case cases[] = {
        {1, 0, [] { menutune(); }},
        {1, 2,
         [] {
             clicktune();
             errortune();
             clicktune();
             errortune();
         }},
        {0, 2,
         [] {
             errortune();
             errortune();
         }},
        {0, 3,
         [] {
             errortune();
             busyloop(100000);
             errortune();
             errortune();
         }},
    };
    for (const Case& k : cases) {
        BuzzBell bell;
        int rings = 0;
        HeadlessHost inner{Script{}};
        Tap host(inner, [&](const SpeakerChange& c) { rings += bell.change(c); });
        inner.runwith([&] {
            sethost(&host);
            soundon = k.sound;
            k.play();
            sethost(&inner);
        });
        EXPECT_EQ(rings, k.rings);
    }
    soundon = 1;
}

// formdemo as a user meets it: the menu tune as the record menu opens, a click on each
// key, and the error tune when a letter is typed into the postal code.
class FormdemoSound : public FormdemoRun {};

TEST_F(FormdemoSound, MenuClickAndRefusal) {
    const std::string wav = tempwav();
    std::string downs;
    for (int i = 0; i < 7; i++) downs += "at 2." + std::to_string(i) + "\nkey Down\n";
    Script s = Script::parse("audio " + wav +
                             "\n"
                             "at 1\nkey Enter\n" +
                             downs +
                             "at 3\ntype x\n"
                             "at 4\nkey F4\n"
                             "at 5\ntype y\n"
                             "at 6\nkey Esc\n"
                             "timeout 1\n");
    s.start = userstart();
    HeadlessHost host(s);
    const Transcript t = host.run(formdemo);
    std::vector<int16_t> samples;
    std::string why;
    ASSERT_TRUE(listen::readwav(wav, samples, why)) << why;
    std::remove(wav.c_str());
    const auto b = listen::bursts(samples);
    // The menu (its Enter does not click), seven clicks of Down, the click and refusal
    // of x, the click of F4, then for y only its refusal; Esc is silent with sound off.
    const std::vector<std::string> want = {"menu",  "click", "click",       "click", "click", "click",
                                           "click", "click", "click+error", "click", "error"};
    ASSERT_EQ(b.size(), want.size()) << t.text;
    for (size_t i = 0; i < want.size(); i++) {
        const auto c = listen::checkburst(samples, b[i], listen::tune(want[i]), 0.001, true);
        EXPECT_TRUE(c.ok) << want[i] << " at " << b[i].start << "\n" << listen::describe(c);
    }
    // Heard at the time the program played it: the transcript's list of notes agrees.
    EXPECT_NEAR(b[0].start, 0 + delay, 0.01);
    EXPECT_NE(t.text.find("note 587 Hz 20000 us"), std::string::npos);
    EXPECT_TRUE(listen::silentfrom(samples, b.back().end + 0.001));
}

TEST(Sound, AnUnwritableFileIsReported) {
    Script s;
    s.audio = "/nonexistent/dir/out.wav";
    HeadlessHost host(s);
    const Transcript t = host.runwith([] { menutune(); });
    EXPECT_EQ(t.audioerror, "cannot write /nonexistent/dir/out.wav");
    EXPECT_THROW(Script::parse("audio\n"), std::runtime_error);
}

}  // namespace
}  // namespace tesk
