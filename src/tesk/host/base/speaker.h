// The speaker as sound: the stamped changes of timer channel 2 and the gate turned into
// 48 kHz mono samples, the same way for every host. Each edge of the square wave is
// band-limited where it falls between two samples (no aliasing whistle on high notes),
// then a gentle low-pass stands for the small speaker. A change is heard at its stamp
// plus one fixed delay, so a 2 ms click is 2 ms of sound wherever the buffers fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <tesk/pc/host.h>

namespace tesk {

/// The speaker's changes (SpeakerChange, stamped with Host::clocknanos) rendered as
/// 48 kHz mono 16-bit samples.
class SpeakerSound {
public:
    /// Samples a second.
    static constexpr int rate = 48000;
    /// Half the width of an edge, in samples: the rendering's own delay.
    static constexpr int halfwidth = 16;
    /// The rendering's delay in nanoseconds: a change is heard this long after its stamp.
    static constexpr int64_t delaynanos = int64_t(halfwidth) * 1000000000 / rate;
    /// Full swing of the cone, as a sample value.
    static constexpr double amplitude = 8192;

    /// start: the clock time (Host::clocknanos) the first sample stands for.
    explicit SpeakerSound(int64_t start = 0);

    /// Changes in the order of their stamps. One stamped before samples already rendered
    /// is heard at the first sample still to come.
    void change(const SpeakerChange& c);
    /// Renders the next n samples into out.
    void render(int16_t* out, size_t n);

    /// The clock time the next sample stands for.
    int64_t next() const;
    /// Nothing to hear from the next sample on until a further change.
    bool quiet() const;
    /// While quiet, the next sample stands for t instead (a host keeping step with its
    /// device's clock).
    void skipto(int64_t t);
    /// Changes given but not yet rendered.
    size_t pending() const { return pending_.size(); }

private:
    double position(int64_t t) const;  // in samples, may fall between two
    double edge(uint64_t k) const;     // position of the k-th edge since the wave started
    void step(double at, double by);
    void advance(int64_t end);
    void apply(const SpeakerChange& c, double at);

    std::deque<SpeakerChange> pending_;
    int64_t base_ = 0;  // clock time of sample basepos_
    int64_t basepos_ = 0;
    int64_t pos_ = 0;            // the next sample to render
    int64_t lastdelta_ = 0;      // samples before this carry no edge still to be summed
    std::vector<double> delta_;  // band-limited edges from sample pos_ on, to be summed
    double level_ = 0;           // the speaker's swing: +1, -1, or 0 when silent
    double sum_ = 0, low1_ = 0, low2_ = 0;
    bool sounding_ = false;
    uint32_t count_ = 0x10000;
    double wavestart_ = 0;  // position where the wave last started, high half first
    uint64_t edges_ = 0;    // edges of the wave already rendered
};

/// Where no sound can be played, a refusal must still be noticed: the low buzz that the
/// error tune is made of (notes under 100 Hz) rings the bell, once for each buzz.
class BuzzBell {
public:
    /// True when this change should ring the bell.
    bool change(const SpeakerChange& c);

private:
    int64_t lastring_ = 0;
    bool rung_ = false;
};

/// The next count samples of the sound as a 16-bit mono WAV file at SpeakerSound::rate.
/// False when it cannot be written.
bool writewav(const std::string& path, SpeakerSound& sound, size_t count);

}  // namespace tesk
